// #kestrix.name: Look Up
// #kestrix.identifier: app.kestrix.builtin.lookup
// #kestrix.requirements: [text]
export const actions = [
    {
        title: 'Look Up',
        code(): void {
            const term: string = kestrix.input.text.trim();
            const definition: string | undefined = util.getDictionaryDefinition(term);
            if (!definition) {
                // A failure, so that the log says what the cross shows.
                throw new Error(`No dictionary entry for '${term}'`);
            }
            kestrix.showText(definition, {});
        },
    },
];
