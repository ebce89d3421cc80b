// #kestrix.name: Copy
// #kestrix.identifier: app.kestrix.builtin.copy
// #kestrix.requirements: [copy]
export const actions = [
    {
        title: 'Copy',
        code(): Promise<void> {
            return kestrix.copyText(kestrix.input.text);
        },
    },
];
