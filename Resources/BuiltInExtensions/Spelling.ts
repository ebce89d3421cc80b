// #kestrix.name: Spelling
// #kestrix.identifier: app.kestrix.builtin.spelling
// #kestrix.requirements: [text, paste]
// #kestrix.entitlements: [dynamic]
// The guesses are looked up only when the submenu opens: most selections are spelled right.
function language(): string | undefined {
    const preferred: string[] = util.getPreferredSpellingLanguages() ?? [];
    return preferred[0];
}

export const actions = [
    {
        title: 'Spelling',
        submenu(): object[] {
            const word: string = kestrix.input.text.trim();
            const lang = language();
            if (!lang || util.checkSpelling(word, {language: lang})) {
                return [];
            }
            const guesses: string[] = util.getSpellingGuesses(word, {language: lang, limit: 5}) ?? [];
            return guesses.map((guess: string) => ({
                title: guess,
                code(): Promise<void> {
                    return kestrix.pasteText(guess, {});
                },
            }));
        },
    },
];
