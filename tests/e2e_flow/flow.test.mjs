// The whole user flow in the real window against the fake phone, once in
// Chinese and once in English: connect over USB, inspect, apply every item,
// restore one, check again, then lose the phone. Afterwards the fake phone
// must hold the writes and the data directory the restore records.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { FakeInstall, companion, serial, usbPhone } from './fake_phone.mjs';

const install = new FakeInstall();
process.env.OMBRIX_PROGRAM = install.program;  // read by the harness as it loads
const { Session, freshUser, waitFor } = await import('../e2e/harness.mjs');

const artefacts = process.env.OMBRIX_ARTEFACTS;
const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';
const monitorKey = 'settings_enable_monitor_phantom_procs';

const texts = {
  zh: {
    step1: '连接你的手机', step2: '逐项完成 Ombrix+ 运行设置', connected: '已连接',
    done: '已完成', pending: '待处理', all: '3 / 3 自动项已完成', two: '2 / 3 自动项已完成',
    applied: '可自动处理项已逐项回读。请继续完成第 4 项手机操作，再测试虚拟机。',
    restored: '该项已恢复到此电脑保存的原值，并已回读确认。',
    lost: '状态未确认', lostAlert: '手机连接已中断，先前结果已失效。请重新连接并检测。',
    lostTag: '连接未确认 · 请重新检测', system: '关闭幻影进程监控；当前值 false',
  },
  en: {
    step1: 'Connect your phone', step2: 'Complete the Ombrix+ runtime settings one by one', connected: 'Connected',
    done: 'Done', pending: 'Pending', all: '3 / 3 automatic items done', two: '2 / 3 automatic items done',
    applied: 'Every automatic item was read back. Continue with the phone steps of item 4, then test a virtual machine.',
    restored: 'This item was restored to the original value saved on this computer and confirmed by readback.',
    lost: 'Status not confirmed',
    lostAlert: 'The phone connection was lost and the earlier results are no longer valid. Reconnect and check again.',
    lostTag: 'Connection not confirmed · Check again',
  },
};

let session;
let user;

before(() => mkdirSync(artefacts, { recursive: true }));
after(async () => {
  await session?.stop();
  install.remove();
});

async function enabledElement(css) {
  return waitFor(`${css} to be enabled`, async () => {
    const found = await session.request('POST', '/element', { using: 'css selector', value: css }).catch(() => null);
    if (!found) return null;
    const id = found[ELEMENT];
    return (await session.request('GET', `/element/${id}/enabled`).catch(() => false)) ? id : null;
  }, 60000);
}

async function click(css) {
  await session.request('POST', `/element/${await enabledElement(css)}/click`, {});
}

// The snapshot shows the last painted frame; two frames later the page's
// latest change is on screen.
async function screenshot(name) {
  await session.call('await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));');
  const png = await session.request('GET', '/screenshot');
  writeFileSync(join(artefacts, `${name}.png`), Buffer.from(png, 'base64'));
}

const heading = () => session.script('return document.querySelector(".page-heading h1").textContent.trim()');

// What the checklist panel shows, or null while it is absent or working.
function panel() {
  return session.script(`
    const panel = document.querySelector('#setup-panel');
    if (!panel || panel.__seen || panel.getAttribute('aria-busy') === 'true') return null;
    const text = (node) => node?.textContent.trim() ?? '';
    const items = {};
    for (const item of panel.querySelectorAll('[data-item]')) {
      const restore = item.querySelector('button.restore');
      items[item.dataset.item] = {
        status: item.querySelector('.setup-status').className.replace('setup-status', '').trim(),
        chip: text(item.querySelector('.setup-status')),
        detail: text(item.querySelector('.item-detail')),
        restore: restore ? (restore.disabled ? 'disabled' : 'enabled') : 'none',
      };
    }
    return {
      count: text(panel.querySelector('.setup-count')),
      alert: text(panel.querySelector('.message.error')),
      notice: text(panel.querySelector('.message[role=status]')),
      applyAll: Boolean(panel.querySelector('#apply-all')),
      tag: text(document.querySelector('.device-summary .status-tag')),
      items,
    };`);
}

const statuses = (shown) => Object.fromEntries(Object.entries(shown.items).map(([id, item]) => [id, item.status]));

async function panelWhere(what, check) {
  let last;
  try {
    return await waitFor(what, async () => {
      last = await panel();
      return last && check(last) ? last : null;
    }, 60000);
  } catch (error) {
    error.message += `; the panel showed ${JSON.stringify(last)}`;
    throw error;
  }
}

// A panel drawn afresh after an operation that redraws the step.
const forgetPanel = () => session.script('const p = document.querySelector("#setup-panel"); if (p) p.__seen = true; return 0');

async function start(language) {
  await session?.stop();
  install.write(usbPhone());
  user = freshUser();
  session = await Session.start(user);
  await click(`[data-language=${language}]`);
  assert.equal(await session.script('return document.documentElement.lang'), language === 'en' ? 'en' : 'zh-CN');
}

async function connectOverUsb(language, words) {
  await click('#mode-usb');
  await click('#refresh-devices');
  const row = `.device-row[data-serial="${serial}"]`;
  await enabledElement(row);
  assert.equal(await heading(), words.step1);
  const state = await session.script(`return document.querySelector('${row} .device-state').textContent`);
  assert.match(state, new RegExp(words.connected));
  await screenshot(`${language}-step1`);
  await click(row);
}

async function inspect(language, words) {
  const shown = await panelWhere('the checklist', () => true);
  assert.equal(await heading(), words.step2);
  const summary = await session.script('return document.querySelector(".summary-head").innerText');
  assert.match(summary, /Pixel 7/);
  assert.match(summary, /Android 13 · API 33/);
  assert.deepEqual(statuses(shown), { system: 'pending', battery: 'pending', background: 'pending' });
  assert.equal(shown.items.battery.chip, words.pending);
  assert.equal(shown.applyAll, true);
  await screenshot(`${language}-step2`);
}

async function applyAll(words) {
  await click('#apply-consent');
  await click('#apply-all');
  const shown = await panelWhere('every item done', (p) => p.count === words.all);
  assert.deepEqual(statuses(shown), { system: 'done', battery: 'done', background: 'done' });
  assert.equal(shown.items.background.chip, words.done);
  assert.equal(shown.notice, words.applied);
  if (words.system) assert.equal(shown.items.system.detail, words.system);
  for (const item of Object.values(shown.items)) assert.equal(item.restore, 'enabled');
}

async function restoreBackground(words) {
  await click('[data-item=background] button.restore');
  const shown = await panelWhere('the background item restored', (p) => p.notice === words.restored);
  assert.deepEqual(statuses(shown), { system: 'done', battery: 'done', background: 'pending' });
  assert.equal(shown.count, words.two);
}

async function recheck(words) {
  await forgetPanel();
  await click('#recheck-all');
  const shown = await panelWhere('the checklist read again', () => true);
  assert.deepEqual(statuses(shown), { system: 'done', battery: 'done', background: 'pending' });
  assert.equal(shown.count, words.two);
  assert.equal(shown.items.background.restore, 'enabled');
}

// The phone leaves the adb listing; the page's periodic look notices it and
// the panel stops offering changes. A click on a restore button then reaches
// the phone no more.
async function losePhone(language, words) {
  install.update((description) => { description.phones[0].listed = false; });
  const shown = await panelWhere('the lost connection', (p) => p.count === words.lost);
  assert.equal(shown.alert, words.lostAlert);
  assert.equal(shown.tag, words.lostTag);
  assert.equal(shown.applyAll, false);
  for (const item of Object.values(shown.items)) assert.equal(item.restore, 'disabled');
  await screenshot(`${language}-step2-lost`);

  const before = install.calls().length;
  await session.script('document.querySelector("[data-item=background] button.restore").click(); return 0');
  await sleep(1000);
  const later = install.calls().slice(before).filter((args) => args[0] !== 'devices');
  assert.deepEqual(later, []);
}

function hexOf(text) {
  return Buffer.from(text, 'utf8').toString('hex');
}

// The writes reached the phone, the restore wrote the saved modes back, and
// the restore records lie in the data directory.
function checkPhoneAndRecords() {
  const phone = install.read().phones[0];
  const mode = (op) => phone.appops[companion][op]?.mode ?? phone.appops[companion][op];
  assert.equal(phone.settings.global[monitorKey], 'false');
  assert.ok(phone.whitelist.includes(`user,${companion},10234`), JSON.stringify(phone.whitelist));
  assert.deepEqual([mode('RUN_IN_BACKGROUND'), mode('RUN_ANY_IN_BACKGROUND')], ['ignore', 'ignore']);

  const shell = install.calls().filter((args) => args[0] === '-s' && args[2] === 'shell').map((args) => args.slice(3).join(' '));
  const writes = shell.filter((line) => / put | delete |whitelist [+-]| set /.test(line));
  assert.deepEqual(writes, [
    `settings put global ${monitorKey} false`,
    `dumpsys deviceidle whitelist +${companion}`,
    `cmd appops set ${companion} RUN_IN_BACKGROUND allow`,
    `cmd appops set ${companion} RUN_ANY_IN_BACKGROUND allow`,
    `cmd appops set ${companion} RUN_IN_BACKGROUND ignore`,
    `cmd appops set ${companion} RUN_ANY_IN_BACKGROUND ignore`,
  ]);

  const backups = join(user.dataDir, 'backups');
  const name = hexOf(serial);
  assert.deepEqual(readdirSync(backups).sort(),
    [`${name}.background.setup.json`, `${name}.battery.setup.json`, `${name}.json`]);
  const background = JSON.parse(readFileSync(join(backups, `${name}.background.setup.json`), 'utf8'));
  assert.deepEqual(background.original, { RUN_ANY_IN_BACKGROUND: 'ignore', RUN_IN_BACKGROUND: 'ignore' });
  const battery = JSON.parse(readFileSync(join(backups, `${name}.battery.setup.json`), 'utf8'));
  assert.deepEqual(battery.original, { battery: 'false' });
  const system = JSON.parse(readFileSync(join(backups, `${name}.json`), 'utf8'));
  assert.equal(system.identity ?? system[0], serial);
}

// Apart from the language buttons' own names, an English page shows no
// Chinese text.
async function checkAllEnglish() {
  const text = await session.script('return document.body.innerText');
  const chinese = text.split('\n').filter((line) => /[\u3400-\u9fff]/.test(line.replace('中文', '')));
  assert.deepEqual(chinese, []);
}

for (const language of ['zh', 'en']) {
  test(`the whole flow in ${language === 'zh' ? 'Chinese' : 'English'}`, async () => {
    const words = texts[language];
    await start(language);
    await connectOverUsb(language, words);
    await inspect(language, words);
    if (language === 'en') await checkAllEnglish();
    await applyAll(words);
    await restoreBackground(words);
    await recheck(words);
    if (language === 'en') await checkAllEnglish();
    await losePhone(language, words);
    checkPhoneAndRecords();
  });
}
