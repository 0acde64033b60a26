// Dr. Wobbel im Browser: the page around the module. It starts the program the address
// names (mathe unless ?p= says otherwise) in an instance of the module, feeds it keys, taps
// and clicks, shows its picture, plays its speaker, collects its printouts and shows its
// messages in German. A program that mathe starts runs in an instance of its own.
'use strict';
(function () {
  const W = 640, H = 480, TEXT_TOP = 40;
  const PALETTE = ['#000000', '#0000aa', '#00aa00', '#00aaaa', '#aa0000', '#aa00aa', '#aa5500',
    '#aaaaaa', '#555555', '#5555ff', '#55ff55', '#55ffff', '#ff5555', '#ff55ff', '#ffff55',
    '#ffffff'];
  const SETTINGS = ['PC_VIDEO', 'PC_KEYS', 'PC_CLOCK', 'PC_TRACE', 'PC_SNAPSHOT', 'PC_LPT1',
    'PC_DRIVES', 'PC_AUDIO', 'PC_SCALE', 'PC_LERNSTAND', 'PC_CHILD'];
  const LINES_PER_SHEET = 63;

  // The touch keys of each program, row by row, by the key script's names. `always`: the
  // program needs keys that a tablet's or Chromebook's keyboard may not give.
  const DIGITS = [['7', '8', '9'], ['4', '5', '6'], ['1', '2', '3']];
  const PIANO = ['x', 'd', 'c', 'f', 'v', 'b', 'h', 'n', 'j', 'm', 'k', ',', '.'];
  const GUESS_PLAYER = { rows: [...DIGITS, ['0', 'Enter'], ['Space', 'Esc']] };
  const GUESS_COMPUTER = { rows: [['J', 'V', 'H'], ['Space', 'Esc']] };
  const KEYS = {
    mathe: { rows: [['PgUp', 'Up', 'PgDn'], ['Left', 'Down', 'Right'], ['Enter', 'Esc']] },
    trainer: {
      rows: [[...DIGITS[0], '<'], [...DIGITS[1], '='], [...DIGITS[2], '>'],
        ['0', 'Backspace', 'Enter'], ['J', 'N', 'Space'], ['P', 'R', 'Esc']],
      piano: PIANO,
    },
    clockhands: { rows: [['F1', 'F2'], ['F5', 'F6'], ['F7', 'F8'], ['Space', 'Enter'], ['Esc']],
      always: true },
    clockset: { rows: [...DIGITS, ['0', 'Enter'], ['Space', 'Esc']] },
    clockread: { rows: [['Enter', 'Esc']] },
    computerguess100: GUESS_COMPUTER, computerguess1000: GUESS_COMPUTER,
    playerguess100: GUESS_PLAYER, playerguess1000: GUESS_PLAYER,
  };
  const LABELS = { Enter: 'Enter ↵', Backspace: '⌫', Esc: 'Esc', Space: 'Leertaste', Up: '↑',
    Down: '↓', Left: '←', Right: '→', PgUp: 'Bild ↑', PgDn: 'Bild ↓' };
  const WIDE = new Set(['Enter', 'Space', 'Backspace', 'Esc', 'PgUp', 'PgDn']);

  // Keyboard keys that have a name in key scripts; every other key comes as its character.
  const NAMED = { Enter: 'Enter', Escape: 'Esc', Backspace: 'Backspace', Tab: 'Tab',
    ArrowUp: 'Up', ArrowDown: 'Down', ArrowLeft: 'Left', ArrowRight: 'Right', Home: 'Home',
    End: 'End', PageUp: 'PgUp', PageDown: 'PgDn', Insert: 'Insert', Delete: 'Delete' };
  for (let i = 1; i <= 12; ++i) NAMED['F' + i] = 'F' + i;

  const $ = (id) => document.getElementById(id);
  const canvas = $('screen'), ctx = canvas.getContext('2d', { alpha: false });
  const picture = ctx.createImageData(W, H);
  const cursorBox = $('cursor'), messages = $('messages'), keysBox = $('keys');
  const startBox = $('start'), endBox = $('end');

  // What tests and the benchmark read: frames drawn, the first one's time, the picture (and
  // the time) at the moment the key script ran out.
  const state = { frames: 0, firstFrameMs: null, scriptEnd: null, running: null, ended: null,
    messages: [] };
  window.wobbel = state;

  // ---- Messages: what the programs write to standard error (German already).
  function showMessage(text) {
    state.messages.push(text);
    const p = document.createElement('p');
    p.textContent = text;
    messages.append(p);
    messages.hidden = false;
  }

  // ---- Picture size: the largest whole factor of device pixels that fits, else 4:3 fitted.
  function fitScreen() {
    const stage = $('stage');
    const ratio = window.devicePixelRatio || 1;
    const w = stage.clientWidth, h = stage.clientHeight;
    const whole = Math.floor(Math.min(w * ratio / W, h * ratio / H));
    let cw, ch;
    if (whole >= 1) { cw = W * whole / ratio; ch = H * whole / ratio; }
    else if (w * H <= h * W) { cw = w; ch = w * H / W; }
    else { ch = h; cw = h * W / H; }
    const box = $('screen-box');
    box.style.width = cw + 'px';
    box.style.height = ch + 'px';
  }
  new ResizeObserver(fitScreen).observe($('stage'));

  // ---- The speaker: a square wave, after a first tap or key (browsers want one).
  const speaker = {
    ctx: null, out: null, analyser: null, osc: null, since: 0,
    unlock() {
      if (!this.ctx) {
        const Context = window.AudioContext || window.webkitAudioContext;
        if (!Context) return;
        this.ctx = new Context();
        this.out = this.ctx.createGain();
        this.out.gain.value = 0.18;
        this.analyser = this.ctx.createAnalyser();
        this.out.connect(this.analyser);
        this.analyser.connect(this.ctx.destination);
      }
      if (this.ctx.state !== 'running') this.ctx.resume();
    },
    tone(hz) {
      if (!this.ctx) return;
      const now = this.ctx.currentTime;
      if (!this.osc) {
        this.osc = this.ctx.createOscillator();
        this.osc.type = 'square';
        this.osc.connect(this.out);
        this.osc.start(now);
      }
      this.osc.frequency.setValueAtTime(hz, now);
      this.since = now;
    },
    // A tone sounds for at least 10 ms, so that a click can be heard.
    quiet() {
      if (!this.osc) return;
      this.osc.stop(Math.max(this.ctx.currentTime, this.since + 0.01));
      this.osc = null;
    },
  };
  state.speaker = speaker;

  // ---- The print tray: documents of this session, A4 pages of 80 columns.
  const tray = {
    docs: JSON.parse(sessionStorage.getItem('wobbel-tray') || '[]'),
    open: null,  // the pages of the document being printed
    text(t) {
      if (!this.open) { this.open = ['']; this.docs.push(this.open); }
      for (const ch of t) {
        let page = this.open[this.open.length - 1];
        if (ch === '\n' && page.split('\n').length >= LINES_PER_SHEET) { this.open.push(''); continue; }
        this.open[this.open.length - 1] = page + ch;
      }
      this.changed();
    },
    page() {
      if (!this.open) { this.open = ['']; this.docs.push(this.open); }
      this.open.push('');
      this.changed();
    },
    done() {
      if (!this.open) return;
      while (this.open.length && this.open[this.open.length - 1] === '') this.open.pop();
      if (!this.open.length) this.docs.pop();
      this.open = null;
      this.changed();
    },
    changed() {
      try { sessionStorage.setItem('wobbel-tray', JSON.stringify(this.docs)); } catch (e) { /* full */ }
      if (!this.shown) { this.shown = true; requestAnimationFrame(() => { this.shown = false; this.render(); }); }
    },
    render() {
      const box = $('pages');
      box.textContent = '';
      let count = 0;
      for (const doc of this.docs) {
        for (const text of doc) {
          if (text === '') continue;
          const page = document.createElement('div');
          page.className = 'page';
          const pre = document.createElement('pre');
          // Runs of the line character 196 are drawn as a rule; the text stays in the page.
          for (const part of text.split(/(─+)/)) {
            if (!part) continue;
            if (part[0] === '─') {
              const rule = document.createElement('span');
              rule.className = 'rule';
              rule.textContent = part;
              pre.append(rule);
            } else {
              pre.append(part);
            }
          }
          page.append(pre);
          box.append(page);
          ++count;
        }
      }
      $('tray-count').textContent = count;
      $('tray-empty').hidden = count > 0;
    },
  };
  tray.render();
  $('show-tray').onclick = () => { $('tray').hidden = false; };
  $('close-tray').onclick = () => { $('tray').hidden = true; };
  $('print').onclick = () => window.print();

  // ---- The Lernstand: what each child practised, kept in the browser's IndexedDB. The whole
  // record is read into memory before the first program starts; every instance of the module
  // asks this one copy (common/lernstand/web_store.cpp) and is answered at once. Each change
  // goes to IndexedDB in a transaction of its own as it happens, so that a closed tab loses at
  // most the change in progress, and, once written, to the page's other tabs for their copies.
  const lernstand = (() => {
    // Each store's fields. Runs and what was done in them are keyed by child first, so that a
    // child's records go with one key range.
    const FIELDS = {
      children: { id: 'number', name: 'string' },
      settings: { name: 'string', value: 'string' },
      runs: { child: 'number', id: 'number', program: 'string', topic: 'number', started: 'string',
        ended: 'string' },
      tasks: { child: 'number', id: 'number', run: 'number', at: 'string', topic: 'number',
        question: 'string', expected: 'string', wrongTries: 'number', firstTry: 'boolean',
        seconds: 'number' },
      clockSettings: { child: 'number', id: 'number', run: 'number', at: 'string',
        targetHour: 'number', targetMinute: 'number', attempt: 'number', right: 'boolean' },
      games: { child: 'number', id: 'number', run: 'number', at: 'string', limit: 'number',
        tries: 'number' },
    };
    const STORES = Object.keys(FIELDS);
    const OF_CHILD = ['runs', 'tasks', 'clockSettings', 'games'];
    const keyPath = (s) => (s === 'settings' ? 'name' : OF_CHILD.includes(s) ? ['child', 'id'] : 'id');
    const keyOf = (s, v) => (s === 'settings' ? v.name : v.id);
    const TYPES = Object.fromEntries(STORES.map((s) => [s, Object.entries(FIELDS[s])]));
    const valid = (s, v) => v !== null && typeof v === 'object' &&
      TYPES[s].every(([field, type]) => typeof v[field] === type);
    const VERSION = 1;
    const CURRENT = 'wobbel-lernstand';  // in localStorage: the database begun anew, if one was
    const LOAD_LIMIT_MS = 5000;

    class StoreError extends Error {
      constructor(kind, message) { super(message); this.kind = kind; }
    }
    let name = 'wobbel-lernstand';  // the database
    let database = null;  // a promise of it, open
    let data = null;      // the copy: store name to a Map of key to value
    let problem = null;   // a StoreError, while the record cannot be used
    let lastId = 0;
    const record = { writing: 0 };  // changes not yet written (the tests wait for them)

    const empty = () => Object.fromEntries(STORES.map((s) => [s, new Map()]));
    // Ids go up with the time they are made, with a random part, so that two tabs writing
    // at once do not pick the same.
    const newId = () => (lastId = Math.max(lastId + 1, Date.now() * 1024 + Math.floor(Math.random() * 1024)));

    function openDatabase(dbName) {
      return new Promise((resolve, reject) => {
        const request = indexedDB.open(dbName, VERSION);
        request.onupgradeneeded = () => {
          for (const s of STORES) {
            if (!request.result.objectStoreNames.contains(s)) request.result.createObjectStore(s, { keyPath: keyPath(s) });
          }
        };
        request.onsuccess = () => {
          const db = request.result;
          // A newer page changes the schema: this one lets it and writes no more.
          db.onversionchange = () => { db.close(); problem = new StoreError('Newer', `${dbName}: changed by a newer page`); };
          resolve(db);
        };
        request.onerror = () => reject(request.error);
      });
    }

    function apply(c) {
      if (c.put) {
        data[c.put].set(keyOf(c.put, c.value), c.value);
        lastId = Math.max(lastId, c.value.id || 0);
      }
      if (c.removeChild !== undefined) {
        data.children.delete(c.removeChild);
        for (const s of OF_CHILD) for (const [key, v] of data[s]) if (v.child === c.removeChild) data[s].delete(key);
      }
      if (c.removeAll) {
        for (const s of STORES) if (s !== 'settings') data[s].clear();
        data.settings.delete(c.removeAll.forget);
      }
    }
    function write(tx, c) {
      if (c.put) tx.objectStore(c.put).put(c.value);
      if (c.removeChild !== undefined) {
        tx.objectStore('children').delete(c.removeChild);
        const range = IDBKeyRange.bound([c.removeChild], [c.removeChild, Infinity]);
        for (const s of OF_CHILD) tx.objectStore(s).delete(range);
      }
      if (c.removeAll) {
        for (const s of STORES) if (s !== 'settings') tx.objectStore(s).clear();
        tx.objectStore('settings').delete(c.removeAll.forget);
      }
    }
    const channel = typeof BroadcastChannel === 'function' ? new BroadcastChannel('wobbel-lernstand') : null;
    const heard = [];  // other tabs' changes while the copy is read
    if (channel) {
      channel.onmessage = (e) => {
        if (e.data.name !== name) return;
        if (data) apply(e.data.change);
        else heard.push(e.data.change);
      };
    }
    function change(c) {
      apply(c);
      ++record.writing;
      const dbName = name;
      const done = (error) => {
        --record.writing;
        if (error) problem = new StoreError('Failed', `${dbName}: ${error.name}: ${error.message}`);
        else if (channel) channel.postMessage({ name: dbName, change: c });
      };
      database.then((db) => {
        let tx;
        try {
          tx = db.transaction(STORES, 'readwrite');
        } catch (e) {
          done(e);
          return;
        }
        let refused = null;
        tx.oncomplete = () => done(null);
        tx.onabort = () => done(tx.error || refused);
        try {
          write(tx, c);
          if (tx.commit) tx.commit();
        } catch (e) {
          refused = e;
          tx.abort();
        }
      }, done);
    }

    async function load() {
      try {
        name = localStorage.getItem(CURRENT) || name;
      } catch (e) { /* the first database */ }
      const db = await openDatabase(name);
      const tx = db.transaction(STORES);
      const all = await Promise.all(STORES.map((s) => new Promise((resolve, reject) => {
        const request = tx.objectStore(s).getAll();
        request.onsuccess = () => resolve(request.result);
        request.onerror = () => reject(request.error);
      })));
      const copy = empty();
      STORES.forEach((s, i) => {
        for (const v of all[i]) {
          if (!valid(s, v)) throw new StoreError('Damaged', `${name}: a record in ${s} is not of its form`);
          copy[s].set(keyOf(s, v), v);
          lastId = Math.max(lastId, v.id || 0);
        }
      });
      data = copy;
      heard.splice(0).forEach(apply);
      database = Promise.resolve(db);
      if (navigator.storage && navigator.storage.persist) navigator.storage.persist().catch(() => {});
    }
    const timeLimit = new Promise((resolve, reject) => setTimeout(
      () => reject(new StoreError('Unavailable', 'IndexedDB did not answer')), LOAD_LIMIT_MS));
    const loading = load();
    loading.catch(() => {});  // after the time limit it fails unheard
    record.loaded = Promise.race([loading, timeLimit]).catch((e) => {
      data = null;
      if (e instanceof StoreError) problem = e;
      else if (e && e.name === 'VersionError') problem = new StoreError('Newer', `${name}: ${e.message}`);
      else problem = new StoreError('Unavailable', `IndexedDB: ${e && e.name}: ${e && e.message}`);
    });

    const runOf = (id) => {
      const run = data.runs.get(Number(id));
      if (!run) throw new StoreError('Failed', `no run ${id}`);
      return run;
    };
    const nameTaken = (childName, self) => {
      for (const c of data.children.values()) {
        if (c.name === childName && c.id !== self) throw new StoreError('Failed', `a child is named ${childName} already`);
      }
    };
    const byTime = (a, b) => (a.at < b.at ? -1 : a.at > b.at ? 1 : a.id - b.id);
    const OPS = {
      name: () => [[`IndexedDB ${name}`]],
      open(mode) {
        if (mode === 'existing' && !data.children.size && !data.settings.size) throw new StoreError('Missing', `${name}: empty`);
      },
      check() {},
      children: () => [...data.children.values()].sort((a, b) => a.id - b.id).map((c) => [c.id, c.name]),
      addChild(childName) {
        nameTaken(childName);
        const child = { id: newId(), name: childName };
        change({ put: 'children', value: child });
        return [[child.id]];
      },
      renameChild(id, childName) {
        const child = data.children.get(Number(id));
        if (!child) return;
        nameTaken(childName, child.id);
        change({ put: 'children', value: { ...child, name: childName } });
      },
      removeChild(id) { change({ removeChild: Number(id) }); },
      removeAll(forget) { change({ removeAll: { forget } }); },
      setting: (settingName) => [[data.settings.has(settingName) ? data.settings.get(settingName).value : '']],
      setSetting(settingName, value) { change({ put: 'settings', value: { name: settingName, value } }); },
      beginRun(child, program, topic, at) {
        if (!data.children.has(Number(child))) throw new StoreError('Failed', `no child ${child}`);
        const run = { child: Number(child), id: newId(), program, topic: Number(topic), started: at, ended: '' };
        change({ put: 'runs', value: run });
        return [[run.id]];
      },
      endRun(id, at) {
        const run = data.runs.get(Number(id));
        if (run) change({ put: 'runs', value: { ...run, ended: at } });
      },
      addTask(id, at, topic, question, expected, wrongTries, firstTry, seconds) {
        const run = runOf(id);
        change({ put: 'tasks', value: { child: run.child, id: newId(), run: run.id, at, topic: Number(topic),
          question, expected, wrongTries: Number(wrongTries), firstTry: firstTry === '1', seconds: Number(seconds) } });
      },
      addSetting(id, at, targetHour, targetMinute, attempt, right) {
        const run = runOf(id);
        change({ put: 'clockSettings', value: { child: run.child, id: newId(), run: run.id, at,
          targetHour: Number(targetHour), targetMinute: Number(targetMinute), attempt: Number(attempt),
          right: right === '1' } });
      },
      addGame(id, at, limit, tries) {
        const run = runOf(id);
        change({ put: 'games', value: { child: run.child, id: newId(), run: run.id, at, limit: Number(limit),
          tries: Number(tries) } });
      },
      activity(child, fromDay) {
        const of = (s) => [...data[s].values()].filter((v) => v.child === Number(child) && v.at >= fromDay).sort(byTime);
        return [
          ...of('tasks').map((t) => ['task', t.at, t.topic, t.question, t.expected, t.wrongTries, t.firstTry ? 1 : 0, t.seconds]),
          ...of('clockSettings').map((j) => ['setting', j.at, j.targetHour, j.targetMinute, j.attempt, j.right ? 1 : 0]),
          ...of('games').map((g) => ['game', data.runs.get(g.run).program, g.at, g.limit, g.tries]),
        ];
      },
      // A record that cannot be read stays as it is; a new database takes its place.
      startNew() {
        const aside = name;
        const fresh = `wobbel-lernstand-${Date.now()}`;
        try {
          localStorage.setItem(CURRENT, fresh);
        } catch (e) {
          throw new StoreError('Unavailable', `localStorage: ${e.name}`);
        }
        if (database) database.then((db) => db.close(), () => {});
        name = fresh;
        data = empty();
        problem = null;
        database = openDatabase(fresh);
        return [[`IndexedDB ${aside}`]];
      },
    };

    // A request from the module: tab-separated fields, backslash escaping tab, line end and
    // itself; the answer "ok" or "error KIND MESSAGE", then its rows, each ending a line.
    const escape = (s) => (typeof s !== 'string' ? String(s) : !/[\\\t\n]/.test(s) ? s
      : s.replace(/[\\\t\n]/g, (c) => (c === '\t' ? '\\t' : c === '\n' ? '\\n' : '\\\\')));
    const unescape = (s) => s.replace(/\\([\s\S])/g, (_, c) => (c === 't' ? '\t' : c === 'n' ? '\n' : c));
    record.answer = (request) => {
      const [op, ...args] = request.split('\t').map(unescape);
      try {
        if (problem && op !== 'name' && op !== 'startNew') throw problem;
        const rows = OPS[op](...args) || [];
        return 'ok\n' + rows.map((row) => row.map(escape).join('\t') + '\n').join('');
      } catch (e) {
        if (!(e instanceof StoreError)) throw e;
        return `error\t${e.kind}\t${escape(e.message)}\n`;
      }
    };
    return record;
  })();
  state.lernstand = lernstand;

  // ---- The module: compiled once, one instance per program run.
  let compiled = null;
  function compiledModule() {
    if (!compiled) {
      if (window.WOBBEL_WASM) {
        const bytes = Uint8Array.from(atob(window.WOBBEL_WASM), (c) => c.charCodeAt(0));
        compiled = WebAssembly.compile(bytes);
      } else {
        // A server that does not say application/wasm gets the slower way.
        const slowly = () => fetch('wobbel.wasm').then((r) => {
          if (!r.ok) throw new Error('wobbel.wasm: ' + r.status);
          return r.arrayBuffer();
        }).then((b) => WebAssembly.compile(b));
        compiled = WebAssembly.compileStreaming
          ? WebAssembly.compileStreaming(fetch('wobbel.wasm')).catch(slowly) : slowly();
      }
    }
    return compiled;
  }

  const runs = [];  // the running programs; the last one has the screen and the keys
  const active = () => runs[runs.length - 1];
  const channel = new MessageChannel();
  const soon = [];
  channel.port1.onmessage = () => { const f = soon.shift(); if (f) f(); };
  function inNewTask(f) { soon.push(f); channel.port2.postMessage(0); }

  class Run {
    constructor(program) {
      this.program = program;
      this.queue = [];
      this.held = false;
      this.mouse = false;
      this.wake = null;
      this.timer = 0;
      this.frameAsked = 0;
      this.due = false;
    }
    wakeNow() {
      if (!this.wake) return;
      clearTimeout(this.timer);
      const wake = this.wake;
      this.wake = null;
      wake();
    }
    // Event handlers only queue; the program takes the input when it wakes.
    push(event) {
      this.queue.push(event);
      if (this.wake) inNewTask(() => this.wakeNow());
    }
    hooks() {
      const run = this;
      return {
        videoOpen() { run.video = true; },
        videoClose() { run.video = false; cursorBox.hidden = true; },
        requestFrame() {
          if (run.frameAsked) return;
          run.frameAsked = requestAnimationFrame(() => {
            run.frameAsked = 0;
            run.due = true;
            run.wakeNow();  // the frame is drawn inside this display frame
          });
        },
        frameDue() { const due = run.due; run.due = false; return due; },
        draw(rgba, x, y, w, h) {
          picture.data.set(rgba);
          ctx.putImageData(picture, 0, 0, x, y, w, h);
          ++state.frames;
          if (state.firstFrameMs === null) state.firstFrameMs = performance.now();
        },
        cursor(visible, col, row, colour) {
          cursorBox.hidden = !visible;
          if (!visible) return;
          cursorBox.style.left = ((col - 1) * 8 / W * 100) + '%';
          cursorBox.style.top = ((TEXT_TOP + (row - 1) * 16 + 14) / H * 100) + '%';
          cursorBox.style.background = PALETTE[colour];
          cursorBox.style.animation = 'none';  // restarts the blink, visible first
          void cursorBox.offsetWidth;
          cursorBox.style.animation = '';
        },
        reportMouse(on) { run.mouse = on; },
        scriptUsedUp() {
          state.scriptEnd = { program: run.program, frame: state.frames, at: performance.now(),
            pixels: Array.from(ctx.getImageData(0, 0, W, H).data) };
        },
        nextEvent() { return run.queue.shift() || null; },
        keyHeld() { return run.held; },
        sleep(ms, wake) {
          run.wake = wake;
          if (run.queue.length || run.due) inNewTask(() => run.wakeNow());
          else if (ms <= 0) inNewTask(() => run.wakeNow());
          else run.timer = setTimeout(() => run.wakeNow(), ms);
        },
        tone(hz) { speaker.tone(hz); },
        quiet() { speaker.quiet(); },
        trayText(t) { tray.text(t); },
        trayPage() { tray.page(); },
        trayDone() { tray.done(); },
        lernstand(request) { return lernstand.answer(request); },
        runChild(program, argument, environment) {
          return startRun(program, argument, environment).catch(() => -1);
        },
      };
    }
  }

  // Runs a program to its end in a fresh instance; resolves to its exit code.
  async function startRun(program, argument, environment) {
    const run = new Run(program);
    const [wasm] = await Promise.all([compiledModule(), lernstand.loaded]);
    const module = await WobbelModule({
      page: run.hooks(),
      print: (line) => showMessage(line),
      printErr: (line) => showMessage(line),
      instantiateWasm(imports, receive) {
        WebAssembly.instantiate(wasm, imports).then((instance) => receive(instance, wasm));
        return {};
      },
    });
    run.module = module;
    runs.push(run);
    state.running = program;
    showKeys();
    try {
      return await module.ccall('wobbel_start', 'number', ['string', 'string', 'string'],
        [program, argument, environment], { async: true });
    } finally {
      speaker.quiet();
      runs.pop();
      const parent = active();
      state.running = parent ? parent.program : null;
      showKeys();
    }
  }
  state.readFile = (path) => active().module.FS.readFile(path, { encoding: 'utf8' });

  // ---- Keys from the keyboard.
  let heldCode = null;
  window.addEventListener('keydown', (e) => {
    if (!$('tray').hidden) return;
    if (!startBox.hidden) { begin(false); e.preventDefault(); return; }
    if ((e.ctrlKey || e.metaKey) && !e.getModifierState('AltGraph')) return;
    if (e.key === 'F11' || (e.key === 'Enter' && e.altKey)) { e.preventDefault(); toggleFullScreen(); return; }
    const run = active();
    let event = null;
    if (NAMED[e.key]) event = { kind: 1, name: e.key === 'Tab' && e.shiftKey ? 'ShiftTab' : NAMED[e.key] };
    else if ([...e.key].length === 1) event = { kind: 2, value: e.key.codePointAt(0) };
    if (!event) return;
    e.preventDefault();  // F1, F5, Backspace, Space and the rest are the program's
    if (!run) return;
    heldCode = e.code;
    run.held = true;
    run.push(event);
  });
  window.addEventListener('keyup', (e) => {
    if (e.code === heldCode && active()) { active().held = false; heldCode = null; }
  });
  window.addEventListener('blur', () => { if (active()) active().held = false; });

  // ---- Taps and clicks on the text page are clicks on its cells.
  canvas.addEventListener('pointerdown', (e) => {
    const run = active();
    if (!run || !run.mouse) return;
    const x = e.offsetX * W / canvas.clientWidth, y = e.offsetY * H / canvas.clientHeight;
    if (y < TEXT_TOP || y >= H - TEXT_TOP) return;
    e.preventDefault();
    run.push({ kind: 3, col: Math.floor(x / 8) + 1, row: Math.floor((y - TEXT_TOP) / 16) + 1 });
  });

  // ---- Touch keys.
  function keyEvent(name) {
    return [...name].length === 1 ? { kind: 2, value: name.codePointAt(0) }
      : { kind: 1, name: name };
  }
  function button(name, className) {
    const b = document.createElement('button');
    b.type = 'button';
    b.tabIndex = -1;
    b.dataset.key = name;
    b.textContent = LABELS[name] || name;
    if (className) b.className = className;
    return b;
  }
  let keysWanted = null;  // the reader's choice with the Tasten button; null: automatic
  const touchDevice = () => navigator.maxTouchPoints > 0 || matchMedia('(any-pointer: coarse)').matches;
  function showKeys() {
    const run = active();
    const set = run && KEYS[run.program];
    keysBox.textContent = '';
    if (!set) { keysBox.hidden = true; fitScreen(); return; }
    for (const row of set.rows) {
      const r = document.createElement('div');
      r.className = 'row';
      for (const name of row) r.append(button(name, WIDE.has(name) ? 'wide' : ''));
      keysBox.append(r);
    }
    if (set.piano) {
      const label = document.createElement('div');
      label.className = 'label';
      label.textContent = 'Klavier nach einer Aufgabe';
      keysBox.append(label);
      for (let i = 0; i < set.piano.length; i += 7) {
        const r = document.createElement('div');
        r.className = 'row';
        for (const name of set.piano.slice(i, i + 7)) r.append(button(name, 'piano'));
        keysBox.append(r);
      }
    }
    keysBox.hidden = !(keysWanted ?? (set.always || touchDevice()));
    fitScreen();
  }
  keysBox.addEventListener('pointerdown', (e) => {
    const b = e.target.closest('button');
    const run = active();
    if (!b || !run) return;
    e.preventDefault();
    if (!startBox.hidden) begin(false);
    b.classList.add('down');
    b.setPointerCapture(e.pointerId);
    run.held = true;
    run.push(keyEvent(b.dataset.key));
  });
  const release = (e) => {
    const b = e.target.closest && e.target.closest('button');
    if (b) b.classList.remove('down');
    if (active()) active().held = false;
  };
  keysBox.addEventListener('pointerup', release);
  keysBox.addEventListener('pointercancel', release);
  $('show-keys').onclick = () => { keysWanted = keysBox.hidden; showKeys(); };

  // ---- Full screen.
  function toggleFullScreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (document.documentElement.requestFullscreen) document.documentElement.requestFullscreen().catch(() => {});
  }
  $('full').onclick = toggleFullScreen;

  // ---- Start screen: the first tap or key unlocks the sound.
  function begin(fullScreen) {
    speaker.unlock();
    if (fullScreen) toggleFullScreen();
    startBox.hidden = true;
  }
  startBox.addEventListener('pointerdown', (e) => {
    e.preventDefault();
    begin(e.target.id === 'start-full');
  });

  // ---- The program the address names.
  function settingsFromAddress(params) {
    const env = [];
    for (const [name, value] of params) {
      if (name === 'p' || name === 'a') continue;
      if (!name.startsWith('PC_')) continue;
      if (!SETTINGS.includes(name)) throw new Error(`Die Einstellung ${name} gibt es nicht. Es gibt: ${SETTINGS.join(', ')}.`);
      if (value.includes('\n')) throw new Error(`Die Einstellung ${name} darf keinen Zeilenumbruch enthalten.`);
      env.push(name + '=' + value);
    }
    return env.join('\n');
  }

  async function main() {
    const params = new URLSearchParams(location.search);
    const program = params.get('p') || 'mathe';
    const argument = params.get('a') || '';
    let environment;
    try {
      if (!KEYS[program]) {
        throw new Error(`Das Programm »${program}« gibt es hier nicht. Es gibt: ${Object.keys(KEYS).join(', ')}.`);
      }
      environment = settingsFromAddress(params);
    } catch (e) {
      startBox.hidden = true;
      showMessage(e.message);
      state.ended = { program, code: 2 };
      return;
    }
    document.title = program === 'mathe' ? 'Dr. Wobbel' : `Dr. Wobbel: ${program}`;
    for (;;) {
      let code;
      endBox.hidden = true;
      try {
        code = await startRun(program, argument, environment);
      } catch (e) {
        showMessage(`${program} ist mit einem Fehler abgebrochen: ${e && e.message ? e.message : e}`);
        code = -1;
      }
      state.ended = { program, code };
      startBox.hidden = true;
      $('end-text').textContent = code === 0 ? `${program} ist beendet.` : `${program} wurde beendet (Rückgabewert ${code}).`;
      endBox.hidden = false;
      await new Promise((resolve) => { $('again').onclick = resolve; });
      messages.hidden = true;
      messages.textContent = '';
      state.messages = [];
      state.scriptEnd = null;
    }
  }

  if ('serviceWorker' in navigator && location.protocol.startsWith('http')) {
    navigator.serviceWorker.register('sw.js').catch(() => {});
  }
  main();
})();
