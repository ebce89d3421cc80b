// #kestrix.name: Open Link
// #kestrix.identifier: app.kestrix.builtin.openlink
// #kestrix.requirements: [url]
function firstUrl(): string {
    const urls: unknown[] = kestrix.input.data?.urls ?? [];
    const first = urls[0] as string | {text?: string} | undefined;
    return typeof first === 'string' ? first : first?.text ?? kestrix.input.text.trim();
}

export const actions = [
    {
        title: 'Open Link',
        code(): Promise<void> {
            return kestrix.openUrl(firstUrl(), {});
        },
    },
];
