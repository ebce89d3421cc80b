// #kestrix.name: Spelling
// #kestrix.identifier: app.kestrix.builtin.spelling
// #kestrix.requirements: [text, paste]
// #kestrix.entitlements: [dynamic]
// Offered only for one misspelt word with corrections: a word that any of the user's dictionaries knows,
// a phrase, or a word no dictionary can judge gets no button that would open an empty menu.
export function actions(): object[] {
    const word: string = kestrix.input.text.trim();
    const languages: string[] = util.getPreferredSpellingLanguages() ?? [];
    if (!word || languages.some((language: string) => util.checkSpelling(word, {language}))) {
        return [];
    }
    for (const language of languages) {
        const guesses: string[] = util.getSpellingGuesses(word, {language, limit: 5}) ?? [];
        if (guesses.length > 0) {
            return [
                {
                    title: 'Spelling',
                    submenu: guesses.map((guess: string) => ({
                        title: guess,
                        code(): Promise<void> {
                            return kestrix.pasteText(guess, {});
                        },
                    })),
                },
            ];
        }
    }
    return [];
}
