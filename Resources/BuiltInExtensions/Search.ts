// #kestrix.name: Search
// #kestrix.identifier: app.kestrix.builtin.search
// #kestrix.requirements: [text]
const template: string = 'https://duckduckgo.com/?q=***';

export const actions = [
    {
        title: 'Search',
        code(): Promise<void> {
            return kestrix.openTemplateUrl(template, kestrix.input.text, {clean: true, plus: true});
        },
    },
];
