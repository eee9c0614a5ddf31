// Drives the real program window through WebKitWebDriver (Debian's
// webkit2gtk-driver). The program runs with --automation under a wrapper that
// records its exit status, with a temporary HOME and XDG directories, and its
// adb talks to a server of this test file's own (see below).
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, writeFileSync, readFileSync, existsSync, chmodSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { before, after } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

export const program = process.env.OMBRIX_PROGRAM;
if (!program) throw new Error('OMBRIX_PROGRAM must name the built program');

async function freePort() {
  const server = createServer();
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

// The program lists phones as soon as its page shows, which starts an adb
// server. Every program of this test file uses one on a private port, stopped
// when the file's process ends, so a test run never leaves a server behind nor
// touches the one on adb's default port that the user's phones use.
//
// Everything this test file's processes write to the temporary directory
// (the users' homes, the adb server's log, the web engine's scratch files)
// lands in one directory of its own, removed when the file's process ends,
// whether its tests passed or not.
export const adb = join(dirname(program), 'platform-tools', 'adb');
process.env.ANDROID_ADB_SERVER_PORT = String(await freePort());
const scratch = mkdtempSync(join(tmpdir(), 'ombrix-e2e-'));
process.env.TMPDIR = scratch;
process.on('exit', () => {
  try {
    if (existsSync(adb)) execFileSync(adb, ['kill-server'], { stdio: 'ignore', timeout: 10000 });
  } catch {}  // no server was started
  removeScratch();
});

// The programs of this file's users, and the web engine's helper processes
// after them, may still be ending and writing their caches (dconf, the shader
// cache) when the file's process exits: wait for the programs, then remove
// the scratch folder until it stays gone. An exit handler can only wait
// synchronously.
const programPidFiles = [];

function ended(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2).startsWith('Z');
  } catch {
    return true;
  }
}

function removeScratch() {
  const pause = new Int32Array(new SharedArrayBuffer(4));
  const pids = programPidFiles.filter(existsSync).map((file) => Number(readFileSync(file, 'utf8').trim()));
  for (let waited = 0; waited < 100 && !pids.every(ended); waited++) Atomics.wait(pause, 0, 0, 100);
  for (let attempt = 1; attempt <= 50; attempt++) {
    try {
      rmSync(scratch, { recursive: true, force: true });
    } catch {}  // a helper process wrote into it meanwhile
    Atomics.wait(pause, 0, 0, 200);
    if (!existsSync(scratch)) return;
  }
  console.error(`cannot remove ${scratch}`);
}

export async function waitFor(what, check, timeoutMs = 15000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(100);
  }
}

// A fresh user: the program's data, the web view's storage and caches all
// land below one temporary directory. With `captureStderr` the program's
// standard error goes to a file the test reads instead of the test's output.
export function freshUser({ captureStderr = false } = {}) {
  const home = mkdtempSync(join(scratch, 'user-'));
  const env = {
    ...process.env,
    HOME: home,
    XDG_DATA_HOME: join(home, 'data'),
    XDG_CACHE_HOME: join(home, 'cache'),
    XDG_CONFIG_HOME: join(home, 'config'),
    ANALYTICS_OFF: '1',
  };
  const statusFile = join(home, 'status');
  const pidFile = join(home, 'pid');
  programPidFiles.push(pidFile);
  const stderrFile = join(home, 'stderr');
  const wrapper = join(home, 'run-program.sh');
  const redirect = captureStderr ? ` 2>"${stderrFile}"` : '';
  writeFileSync(wrapper, `#!/bin/sh\n"${program}" "$@"${redirect} &\necho $! > "${pidFile}"\nwait $!\necho $? > "${statusFile}"\n`);
  chmodSync(wrapper, 0o755);
  return {
    home,
    env,
    wrapper,
    dataDir: join(home, 'data', 'com.ombrix.assistant'),
    pid: () => Number(readFileSync(pidFile, 'utf8').trim()),
    exitStatus: () => (existsSync(statusFile) ? Number(readFileSync(statusFile, 'utf8').trim()) : null),
    stderr: () => (existsSync(stderrFile) ? readFileSync(stderrFile, 'utf8') : ''),
    diagnostics() {
      const file = join(home, 'data', 'com.ombrix.assistant', 'diagnostics.jsonl');
      if (!existsSync(file)) return [];
      return readFileSync(file, 'utf8').trim().split('\n').filter(Boolean).map((line) => JSON.parse(line));
    },
  };
}

// One fresh user and one session for a whole test file: started before its
// first test, stopped after its last. Read `user` and `session` from the
// answer inside the tests.
export function sessionForFile() {
  const app = {};
  before(async () => {
    app.user = freshUser();
    app.session = await Session.start(app.user);
  });
  after(() => app.session.stop());
  return app;
}

export class Session {
  static async start(user) {
    const port = await freePort();
    const driver = spawn('WebKitWebDriver', [`--port=${port}`], { env: user.env, stdio: ['ignore', 'inherit', 'inherit'] });
    const base = `http://127.0.0.1:${port}`;
    await waitFor('the driver', () => fetch(`${base}/status`).then((r) => r.ok, () => false));
    const session = new Session(base, driver, user);
    const created = await session.request('POST', '/session', {
      capabilities: {
        alwaysMatch: {
          'webkitgtk:browserOptions': { binary: user.wrapper, args: ['--automation'] },
          timeouts: { pageLoad: 30000, script: 30000 },
        },
      },
    });
    session.id = created.sessionId;
    await waitFor('the page', () => session.script('return !!document.querySelector("#app")').catch(() => false));
    return session;
  }

  constructor(base, driver, user) {
    this.base = base;
    this.driver = driver;
    this.user = user;
  }

  async request(method, path, body) {
    const url = this.id && path !== '/session' ? `${this.base}/session/${this.id}${path}` : `${this.base}${path}`;
    const response = await fetch(url, {
      method,
      headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const answer = await response.json();
    if (!response.ok) throw new Error(`${method} ${path}: ${JSON.stringify(answer.value)}`);
    return answer.value;
  }

  script(source, args = []) {
    return this.request('POST', '/execute/sync', { script: source, args });
  }

  // Runs `source` as the body of an async function in the page; a rejection
  // comes back as {rejected: reason}.
  call(source, args = []) {
    return this.request('POST', '/execute/async', {
      script: `const done = arguments[arguments.length - 1];
        (async (...args) => { ${source} })(...Array.from(arguments).slice(0, -1))
          .then((value) => done({ value }), (error) => done({ rejected: error instanceof Error ? error.message : error }));`,
      args,
    });
  }

  invoke(command, args) {
    return this.call('return window.__OMBRIX__.invoke(...args);', args === undefined ? [command] : [command, args]);
  }

  async stop() {
    if (this.id) await this.request('DELETE', '').catch(() => {});
    this.id = undefined;
    this.driver.kill();
    await new Promise((resolve) => (this.driver.exitCode !== null ? resolve() : this.driver.once('exit', resolve)));
  }
}

// Real X input and window queries through xdotool.
export function xdotool(...args) {
  return execFileSync('xdotool', args, { encoding: 'utf8' }).trim();
}

export function visibleWindows(title = 'Ombrix助手') {
  try {
    return xdotool('search', '--onlyvisible', '--name', `^${title}$`).split('\n').filter(Boolean);
  } catch {
    return [];  // xdotool exits 1 when nothing matches
  }
}
