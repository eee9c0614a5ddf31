// The page in the real window as a keyboard or mouse user meets it, driven
// through WebKitWebDriver: clicks, keys, the window's width, page checks and
// screenshots.
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { waitFor } from '../e2e/harness.mjs';

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';
export const keys = { tab: '\uE004', enter: '\uE007', escape: '\uE00C', space: ' ' };

export class WindowPage {
  constructor(session, artefacts) {
    this.session = session;
    this.artefacts = artefacts;
  }

  script(source, args = []) {
    return this.session.script(source, args);
  }

  // Runs one of the self-contained page check functions in the page.
  check(fn, ...args) {
    return this.script(`return (${fn})(...arguments)`, args);
  }

  async find(css) {
    const found = await this.session.request('POST', '/element', { using: 'css selector', value: css }).catch(() => null);
    return found?.[ELEMENT] ?? null;
  }

  enabled(css, timeoutMs = 60000) {
    return waitFor(`${css} to be enabled`, async () => {
      const id = await this.find(css);
      if (!id) return null;
      return (await this.session.request('GET', `/element/${id}/enabled`).catch(() => false)) ? id : null;
    }, timeoutMs);
  }

  shown(css, timeoutMs = 60000) {
    return waitFor(`${css} to be shown`, () =>
      this.script('const e = document.querySelector(arguments[0]); return Boolean(e && e.getClientRects().length)', [css]),
    timeoutMs);
  }

  // The driver brings a control into the window but not into view inside a
  // scrolling column, so the page scrolls it there first.
  async click(css) {
    const id = await this.enabled(css);
    await this.script('document.querySelector(arguments[0]).scrollIntoView({ block: "center" }); return 0', [css]);
    await this.session.request('POST', `/element/${id}/click`, {});
  }

  // Replaces a field's text by typing.
  async type(css, text) {
    const id = await this.enabled(css);
    await this.session.request('POST', `/element/${id}/clear`, {});
    await this.session.request('POST', `/element/${id}/value`, { text });
  }

  // Real key presses, sent to whatever holds the focus.
  async press(...pressed) {
    const actions = pressed.flatMap((key) => [{ type: 'keyDown', value: key }, { type: 'keyUp', value: key }]);
    await this.session.request('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
    await this.session.request('DELETE', '/actions');
  }

  // Puts the keyboard focus on a control the way Tab would, without a click.
  async focus(css) {
    await this.enabled(css);
    await this.script('document.querySelector(arguments[0]).focus(); return 0', [css]);
  }

  // What holds the focus: its id, or its tag and classes.
  active() {
    return this.script(`const e = document.activeElement;
      if (!e || e === document.body) return 'body';
      return e.id ? '#' + e.id : e.tagName.toLowerCase() + [...e.classList].map((c) => '.' + c).join('');`);
  }

  activeIs(what, expected, timeoutMs = 60000) {
    return waitFor(`the focus on ${expected} (${what})`, async () => (await this.active()) === expected, timeoutMs)
      .catch(async (error) => {
        error.message += `; it is on ${await this.active()}`;
        throw error;
      });
  }

  // Two frames later the page's latest change is painted.
  settle() {
    return this.session.call('await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));');
  }

  async width(pixels) {
    await this.session.request('POST', '/window/rect', { width: pixels, height: 800 });
    await waitFor(`a page ${pixels} px wide`, () => this.script('return window.innerWidth === arguments[0]', [pixels]));
    await this.settle();
  }

  async screenshot(name) {
    await this.settle();
    const png = await this.session.request('GET', '/screenshot');
    writeFileSync(join(this.artefacts, `${name}.png`), Buffer.from(png, 'base64'));
  }
}
