// Run with: Kestrix run examples/copy.js copy
// Puts a text on the clipboard, then stays for a while: on X11 the clipboard's contents are served by
// the program that copied them, so they are readable only while it runs.
exports.copy = async function () {
    await kestrix.copyText('Copied by a Kestrix script');
    print('on the clipboard');
    return new Promise((resolve) => setTimeout(() => resolve('copied'), 4000));
};
