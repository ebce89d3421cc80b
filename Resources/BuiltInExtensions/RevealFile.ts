// #kestrix.name: Reveal File
// #kestrix.identifier: app.kestrix.builtin.revealfile
// #kestrix.requirements: [path]
function firstPath(): string {
    const paths: unknown[] = kestrix.input.data?.paths ?? [];
    const first = paths[0] as string | {text?: string} | undefined;
    return typeof first === 'string' ? first : first?.text ?? kestrix.input.text.trim();
}

export const actions = [
    {
        title: 'Reveal File',
        code(): void {
            kestrix.revealFile(firstPath());
        },
    },
];
