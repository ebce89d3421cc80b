// #kestrix.name: Cut
// #kestrix.identifier: app.kestrix.builtin.cut
// #kestrix.requirements: [cut]
export const actions = [
    {
        title: 'Cut',
        code(): Promise<void> {
            return kestrix.performCommand('cut', {});
        },
    },
];
