// #kestrix.name: Paste
// #kestrix.identifier: app.kestrix.builtin.paste
// #kestrix.requirements: [paste]
export const actions = [
    {
        title: 'Paste',
        code(): Promise<void> {
            return kestrix.performPaste();
        },
    },
];
