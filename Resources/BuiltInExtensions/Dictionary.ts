// #kestrix.name: Look Up
// #kestrix.identifier: app.kestrix.builtin.lookup
// #kestrix.requirements: [text]
export const actions = [
    {
        title: 'Look Up',
        code(): void {
            const term: string = kestrix.input.text.trim();
            const definition: string | undefined = util.getDictionaryDefinition(term);
            if (definition) {
                kestrix.showText(definition, {});
            } else {
                kestrix.showFailure();
            }
        },
    },
];
