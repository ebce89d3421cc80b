// Run with: Kestrix run examples/greet.ts greet
// TypeScript is transpiled on the first run and taken from the cache folder on later ones.
export function greet(): string {
    const names: string[] = ['world'];
    return `Hello, ${names.join(', ')}`;
}
