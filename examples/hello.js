// Run with: Kestrix run examples/hello.js greet
exports.greet = function () {
    print('Hello from the harness');
    return 'Hello, world';
};

// Held open until the last timer has fired; prints the promise's value.
exports.later = function () {
    return new Promise((resolve) => {
        setTimeout(() => {
            print('first timer');
            setTimeout(() => resolve('done later'), 5);
        }, 5);
    });
};

exports.fail = function () {
    throw new Error('deliberate failure');
};
