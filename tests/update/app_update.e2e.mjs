// The real program updates itself through its page: the update dialog, the
// shell's update facility, a loopback update server and packages signed by
// Debian's minisign. Needs a build configured with OMBRIX_UPDATE_TEST_OVERRIDES.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { chmodSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { Session, freshUser, waitFor } from '../e2e/harness.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const keys = join(process.env.OMBRIX_TEST_BINARY_DIR, 'test-update');
const checkPath = '/api/v1/updates/assistant/linux/x86_64/0.1.4';
const failedText = '更新未完成，请重试。若持续失败，可到官网下载安装新版。';

let server, session, user, serverDir, appImage;
const requests = [];
const oldBytes = randomBytes(1 << 20);
const newBytes = randomBytes(3 << 20);

function sign(file, comment) {
  execFileSync('minisign', ['-S', '-s', join(keys, 'trusted.key'), '-m', file, '-x', `${file}.minisig`, '-t', comment],
    { stdio: ['ignore', 'ignore', 'inherit'] });
  return readFileSync(`${file}.minisig`).toString('base64');
}

function offer(port, signature, slowness = { chunk: 256 * 1024, delay_ms: 60 }) {
  const manifest = {
    version: 'v0.2.0',
    notes: 'Faster pairing',
    pub_date: '2026-12-16T00:00:00Z',
    platforms: { 'linux-x86_64-appimage': { url: `https://127.0.0.1:${port}/pkg/app.AppImage`, signature } },
  };
  writeFileSync(join(serverDir, 'routes.json'), JSON.stringify({
    [checkPath]: { body: JSON.stringify(manifest) },
    '/pkg/app.AppImage': { file: 'app.AppImage', ...slowness },
  }));
}

// A fresh user whose program runs as the AppImage in `appDir`, by default
// its home (`appImage` from then on), updated from `port`.
function updatingUser(port, appDir) {
  const fresh = freshUser({ captureStderr: true });
  appImage = join(appDir ?? fresh.home, 'Ombrix_Assistant.AppImage');
  writeFileSync(appImage, oldBytes);
  chmodSync(appImage, 0o755);
  Object.assign(fresh.env, {
    LANGUAGE: 'zh_CN',
    APPIMAGE: appImage,
    SSL_CERT_FILE: join(keys, 'ca.pem'),
    NO_PROXY: '127.0.0.1,localhost',
    no_proxy: '127.0.0.1,localhost',
    OMBRIX_TEST_UPDATE_ENDPOINT: `https://127.0.0.1:${port}/api/v1/updates/assistant/{{target}}/{{arch}}/{{current_version}}?channel=official`,
    OMBRIX_TEST_UPDATE_PUBKEY: readFileSync(join(keys, 'trusted.pub')).toString('base64'),
  });
  return fresh;
}

const page = (source) => session.script(source);
const leftovers = () => readdirSync(dirname(appImage)).filter((name) => name.includes('.update-'));
const dialogText = (selector) => page(`return document.querySelector('.update-modal ${selector}')?.textContent.trim() ?? null`);

before(async () => {
  execFileSync('sh', [join(here, 'prepare.sh'), keys]);
  serverDir = mkdtempSync(join(tmpdir(), 'ombrix-update-e2e-'));
  writeFileSync(join(serverDir, 'app.AppImage'), newBytes);
  writeFileSync(join(serverDir, 'other.bin'), 'not the package');
  writeFileSync(join(serverDir, 'routes.json'), '{}');
  server = spawn('node', [join(here, 'update_server.mjs'), join(keys, 'server.pem'), join(keys, 'server-key.pem'), serverDir],
    { stdio: ['pipe', 'pipe', 'inherit'] });
  const port = await new Promise((resolve) => {
    createInterface({ input: server.stdout }).on('line', (line) => {
      const value = JSON.parse(line);
      if (value.port) resolve(value.port);
      else requests.push(value);
    });
  });
  offer(port, sign(join(serverDir, 'other.bin'), 'version:0.2.0'));

  user = updatingUser(port);
  session = await Session.start(user);
  server.port = port;
});

after(async () => {
  await session?.stop();
  try { process.kill(user.pid(), 'SIGTERM'); } catch { /* already gone */ }
  server?.stdin.end();
  rmSync(serverDir, { recursive: true, force: true });
});

// A bindfs mount on the new folder `point` of a folder beside it; `why` says
// why there is none.
async function bindMount(point) {
  mkdirSync(`${point}-source`);
  mkdirSync(point);
  const daemon = spawn('bindfs', ['-f', `${point}-source`, point], { stdio: 'ignore' });
  const ended = new Promise((resolve) => daemon.once('exit', resolve).once('error', resolve));
  const mounted = () => statSync(point).dev !== statSync(dirname(point)).dev;
  const why = await Promise.race([
    ended.then(() => 'bindfs cannot mount here (is it installed, and /dev/fuse there?)'),
    waitFor('the FUSE mount', mounted, 10000).then(() => null, (error) => error.message),
  ]);
  return {
    why,
    async unmount() {
      if (daemon.exitCode === null && daemon.signalCode === null) daemon.kill('SIGTERM'); // bindfs unmounts as it ends
      await ended;
    },
  };
}

test('the silent check at start opens the dialog with the offered update', async () => {
  await waitFor('the update dialog', () => page(`return document.querySelector('.update-modal').open`));
  assert.equal(await dialogText('#update-title'), '更新到 v0.2.0');
  assert.equal(await dialogText('.update-notes'), 'Faster pairing');
  const check = requests.find((r) => r.path === checkPath);
  const id = await page(`return localStorage.getItem('ombrix-assistant-installation-id')`);
  assert.match(id, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  assert.equal(check.query, 'channel=official');
  assert.equal(check.headers.accept, 'application/json');
  assert.equal(check.headers['x-installation-id'], id);
  assert.ok(check.headers['accept-language']);
});

test('the facility refuses what it cannot use', async () => {
  const cases = [
    [['updater.download', { rid: 424242 }], 'resource id 424242 is not an update'],
    [['updater.install', { rid: 1, bytesRid: 424242 }], /^resource id \d+ is not (an update|a downloaded update)$/],
    [['updater.check', { headers: [['x-installation-id', 'a\r\nx-evil: 1']] }], /is not a valid header$/],
    [['updater.check', { timeout: 0 }], /^invalid args for command updater.check: `timeout`/],
  ];
  for (const [args, expected] of cases) {
    const answer = await session.invoke(...args);
    if (expected instanceof RegExp) assert.match(answer.rejected, expected, args[0]);
    else assert.deepEqual(answer, { rejected: expected }, args[0]);
  }
});

test('a package whose signature does not verify is never installed', async () => {
  await page(`document.querySelector('.update-modal .primary').click()`);
  await waitFor('the failure', async () => (await dialogText('[role=alert]')) === failedText, 30000);
  assert.ok(readFileSync(appImage).equals(oldBytes));
  const download = requests.find((r) => r.path === '/pkg/app.AppImage');
  assert.equal(download.headers.accept, 'application/octet-stream');
});

test('a signed package shows its progress and replaces the AppImage byte for byte', async () => {
  offer(server.port, sign(join(serverDir, 'app.AppImage'), 'timestamp:1765843200\tfile:app.AppImage\tversion:0.2.0'));
  await page(`document.querySelector('.update-modal .primary').click()`);
  const amount = await waitFor('the progress', () => dialogText('.update-amount'), 30000);
  assert.match(amount, /^\d+\.\d MiB \/ 3\.0 MiB$/);
  await waitFor('the new AppImage', () => readFileSync(appImage).equals(newBytes), 30000);
  assert.equal(statSync(appImage).mode & 0o777, 0o755);
  await waitFor('the package directory to go', () => leftovers().length === 0);

  // The page restarts the program at once. These new bytes are no program,
  // so the start fails: the old process still ends with 0, and says nothing.
  await waitFor('the old process to end', () => user.exitStatus() !== null, 30000);
  assert.equal(user.exitStatus(), 0);
  assert.ok(!user.stderr().includes(appImage), user.stderr());
});

// A fresh user's program, its AppImage in `appDir`, has its window closed
// while it downloads: nothing of the package may be left beside the AppImage.
async function closeDuringDownload(appDir) {
  await session.stop();
  offer(server.port, sign(join(serverDir, 'app.AppImage'), 'version:0.2.0'), { chunk: 64 * 1024, delay_ms: 250 });
  user = updatingUser(server.port, appDir);
  session = await Session.start(user);
  await waitFor('the update dialog', () => page(`return document.querySelector('.update-modal').open`));
  await page(`document.querySelector('.update-modal .primary').click()`);
  await waitFor('the progress', () => dialogText('.update-amount'), 30000);
  assert.equal(leftovers().length, 1, 'the download is under way');

  await session.request('DELETE', '/window');
  await waitFor('the process to end', () => user.exitStatus() !== null, 30000);
  assert.equal(user.exitStatus(), 0);
  assert.deepEqual(leftovers(), []);
  assert.ok(readFileSync(appImage).equals(oldBytes));
}

// The program above ended with its update; a new user starts it afresh.
test('closing the window during a download leaves no package beside the AppImage', () => closeDuringDownload());

// FUSE keeps a file removed while open as a hidden name in its folder, so
// the folder could not go.
test('the same on a FUSE mount', async (t) => {
  const dir = mkdtempSync(join(tmpdir(), 'ombrix-update-fuse-'));
  const mount = await bindMount(join(dir, 'apps'));
  try {
    if (mount.why) t.skip(mount.why);
    else await closeDuringDownload(join(dir, 'apps'));
  } finally {
    await mount.unmount();
    rmSync(dir, { recursive: true, force: true });
  }
});
