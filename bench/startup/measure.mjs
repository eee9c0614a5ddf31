// Runs each subject in turn, a fresh user each time, and reports medians.
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { setTimeout as sleep } from 'node:timers/promises';

const build = resolve(process.argv[2] ?? 'build');
const runs = Number(process.argv[3] ?? 5);
const source = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const module = join(build, 'bench/startup/libfirst_render.so');

const subjects = [
  { name: 'ombrix-assistant', command: join(build, 'shell/ombrix-assistant'), args: () => [] },
  { name: 'bare webview', command: join(build, 'bench/startup/bare_webview'),
    args: (home) => [join(source, 'webui/page/dist'), join(home, 'web')] },
];

// Resident memory of a process and all its descendants (the web and network processes).
function treeRssKiB(root) {
  const parents = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      parents.set(Number(entry), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch {}
  }
  const tree = new Set([root]);
  for (let grown = true; grown;) {
    grown = false;
    for (const [pid, parent] of parents) if (tree.has(parent) && !tree.has(pid)) { tree.add(pid); grown = true; }
  }
  let total = 0;
  for (const pid of tree) {
    try {
      const match = readFileSync(`/proc/${pid}/status`, 'utf8').match(/^VmRSS:\s+(\d+) kB/m);
      if (match) total += Number(match[1]);
    } catch {}
  }
  return total;
}

// Removed at the end: the web processes may still be writing when the program has gone.
const homes = [];

async function measure(subject) {
  const home = mkdtempSync(join(tmpdir(), 'ombrix-bench-'));
  const env = { ...process.env, HOME: home, XDG_DATA_HOME: join(home, 'data'), XDG_CACHE_HOME: join(home, 'cache'),
                GTK_MODULES: module, ANALYTICS_OFF: '1' };
  const started = process.hrtime.bigint();
  const child = spawn(subject.command, subject.args(home), { env, stdio: ['ignore', 'ignore', 'pipe'] });
  const rendered = await new Promise((done, fail) => {
    let text = '';
    const timer = setTimeout(() => fail(new Error(`${subject.name}: no first render`)), 30000);
    child.stderr.on('data', (chunk) => {
      text += chunk;
      const match = text.match(/first-render (\d+)/);
      if (match) { clearTimeout(timer); done(BigInt(match[1])); }
    });
  });
  await sleep(1500);  // let the processes settle before reading their memory
  const rss = treeRssKiB(child.pid);
  child.kill('SIGTERM');
  await new Promise((done) => child.once('exit', done));
  homes.push(home);
  return { ms: Number(rendered - started) / 1e6, rssMiB: rss / 1024 };
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const results = new Map(subjects.map((s) => [s.name, []]));
for (let i = 0; i < runs; i++) for (const subject of subjects) results.get(subject.name).push(await measure(subject));

await sleep(1000);
for (const home of homes) try { rmSync(home, { recursive: true, force: true }); } catch {}

const summary = subjects.map((s) => ({
  name: s.name,
  ms: median(results.get(s.name).map((r) => r.ms)),
  rssMiB: median(results.get(s.name).map((r) => r.rssMiB)),
}));
const [ours, bare] = summary;
for (const s of summary) console.log(`${s.name.padEnd(18)} first render ${s.ms.toFixed(0)} ms   resident ${s.rssMiB.toFixed(1)} MiB`);
console.log(`ratio (ours / bare): start-up ${(ours.ms / bare.ms).toFixed(2)}   memory ${(ours.rssMiB / bare.rssMiB).toFixed(2)}   (${runs} runs, medians)`);
