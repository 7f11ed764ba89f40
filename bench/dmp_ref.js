// Times the JavaScript port (npm package diff-match-patch) on the merge
// benchmark's inputs; the counterpart of dmp_ref.py.
// Usage: node dmp_ref.js MODULE_DIR DIR TIMEOUT RUNS
const fs = require('fs');
const path = require('path');
const DiffMatchPatch = require(path.join(process.argv[2], 'node_modules', 'diff-match-patch'));
const [dir, timeout, runs] = [process.argv[3], Number(process.argv[4]), Number(process.argv[5])];
const read = (name) => fs.readFileSync(path.join(dir, name), 'utf8');
const [oldText, updated, modified] = [read('old.xml'), read('updated.xml'), read('modified.xml')];
const dmp = new DiffMatchPatch();
dmp.Diff_Timeout = timeout;
dmp.Match_Threshold = 0.0;
dmp.Match_Distance = 0;
dmp.Patch_DeleteThreshold = 0.0;
const run = () => {
  const patch = dmp.patch_toText(dmp.patch_make(oldText, dmp.diff_main(oldText, updated, false)));
  const [merged, results] = dmp.patch_apply(dmp.patch_fromText(patch), modified);
  return [patch, merged, results];
};
run();  // let the compiler warm up, as a long-running process would have it
const wall = [];
const cpu = [];
let out;
for (let i = 0; i < runs; i++) {
  const started = process.hrtime.bigint();
  const startedCpu = process.cpuUsage();
  out = run();
  wall.push(Number(process.hrtime.bigint() - started) / 1e6);
  const used = process.cpuUsage(startedCpu);
  cpu.push((used.user + used.system) / 1e3);
}
const median = (v) => v.sort((a, b) => a - b)[Math.floor(v.length / 2)];
fs.writeFileSync(path.join(dir, 'patch.js.txt'), out[0]);
fs.writeFileSync(path.join(dir, 'merged.js.xml'), out[1]);
const min = (v) => Math.min(...v);
console.log(`${median(wall).toFixed(2)} ${median(cpu).toFixed(2)} ${min(wall).toFixed(2)} ${min(cpu).toFixed(2)} ` +
            `${out[2].filter(Boolean).length}/${out[2].length}`);
