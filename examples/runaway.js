// Scripts that would never finish, and what the harness does with them.
//
//   Kestrix run --time-limit 2 examples/runaway.js spin
//       "Script stopped: it ran longer than 2 s"
//   Kestrix run --time-limit 2 examples/runaway.js ticking
//       prints the returned value at once, says the interval is still pending, stops after 2 s
//   Kestrix run examples/runaway.js hoard
//       "Script stopped: it used more than 1024 MB" (the ScriptMemoryLimit setting, in MB)

exports.spin = function () {
    for (;;) {}
};

exports.ticking = function () {
    setInterval(() => print('tick'), 500);
    return 'started';
};

exports.hoard = function () {
    const kept = [];
    for (;;)
        kept.push(new Array(1 << 16).fill(kept.length));
};
