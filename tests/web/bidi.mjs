// SPDX-License-Identifier: MIT
// Debian's firefox-esr over WebDriver BiDi, with node's WebSocket (Playwright's Firefox driver
// asks for commands this Firefox lacks): a headless Firefox in a session of its own, and a
// small client for its first tab.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';

const FIREFOX = '/usr/bin/firefox-esr';

// A port that was free a moment ago.
function freePort() {
  return new Promise((resolve) => {
    const server = net.createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// Starts Firefox headless in a session of its own; resolves to { url, stop } once it listens.
export async function startFirefox(profile) {
  fs.mkdirSync(profile, { recursive: true });
  const port = await freePort();
  const child = spawn(FIREFOX, ['--headless', '--no-remote', '--profile', profile,
    '--remote-debugging-port', String(port)], { detached: true, stdio: ['ignore', 'ignore', 'pipe'] });
  const stop = () => {
    try {
      process.kill(-child.pid, 'SIGKILL');
    } catch (error) {
      // Gone already.
    }
  };
  return new Promise((resolve, reject) => {
    let said = '';
    child.stderr.on('data', (data) => {
      said += data;
      const found = /WebDriver BiDi listening on (ws:\/\/\S+)/.exec(said);
      if (found) {
        clearTimeout(timer);
        resolve({ url: found[1], stop });
      }
    });
    child.on('exit', (code) => reject(new Error(`firefox-esr ended with ${code}: ${said}`)));
    const timer = setTimeout(() => { stop(); reject(new Error(`firefox-esr did not listen: ${said}`)); }, 60000);
  });
}

// A BiDi session: send(method, params) resolves to the result; errors thrown by a page are
// collected, and fail the next command or wait at once.
export async function session(url) {
  const socket = new WebSocket(`${url}/session`);
  await new Promise((resolve, reject) => { socket.onopen = resolve; socket.onerror = reject; });
  let id = 0;
  const waiting = new Map();
  const pageErrors = [];
  socket.onmessage = (message) => {
    const data = JSON.parse(message.data);
    if (data.id !== undefined && waiting.has(data.id)) {
      const { resolve, reject } = waiting.get(data.id);
      waiting.delete(data.id);
      if (data.type === 'error') {
        reject(new Error(`${data.error}: ${data.message}`));
      } else {
        resolve(data.result);
      }
    } else if (data.method === 'log.entryAdded' && data.params.type === 'javascript') {
      pageErrors.push(data.params.text);
    }
  };
  const send = (method, params = {}) => {
    if (pageErrors.length) {
      return Promise.reject(new Error(`the page threw: ${pageErrors.join('; ')}`));
    }
    return new Promise((resolve, reject) => {
      waiting.set(++id, { resolve, reject });
      socket.send(JSON.stringify({ id, method, params }));
    });
  };
  await send('session.new', { capabilities: {} });
  await send('session.subscribe', { events: ['log.entryAdded'] });
  const tree = await send('browsingContext.getTree', {});
  const context = tree.contexts[0].context;
  const evaluate = async (expression) => {
    const result = await send('script.evaluate', { expression, target: { context },
      awaitPromise: true, resultOwnership: 'none' });
    if (result.type === 'exception') {
      throw new Error(`${expression}: ${result.exceptionDetails.text}`);
    }
    return result.result.type === 'null' ? null : result.result.value;
  };
  return {
    send,
    evaluate,
    goto: (to) => send('browsingContext.navigate', { context, url: to, wait: 'complete' }),
    title: () => evaluate('document.title'),
    press: (key) => send('input.performActions', { context, actions: [{ type: 'key', id: 'keyboard',
      actions: [{ type: 'keyDown', value: key }, { type: 'keyUp', value: key }] }] }),
    click: async (selector) => {
      const box = JSON.parse(await evaluate(`(() => { const e = document.querySelector('${selector}'); e.scrollIntoView({ block: 'center' }); return JSON.stringify(e.getBoundingClientRect()); })()`));
      await send('input.performActions', { context, actions: [{ type: 'pointer', id: 'mouse',
        actions: [{ type: 'pointerMove', x: Math.round(box.x + box.width / 2), y: Math.round(box.y + box.height / 2) },
          { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }] }] });
    },
    close: () => socket.close(),
  };
}
