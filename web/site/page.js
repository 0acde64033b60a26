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
    'PC_DRIVES', 'PC_AUDIO', 'PC_SCALE', 'PC_FULLSCREEN', 'PC_LERNSTAND', 'PC_CHILD'];
  const LINES_PER_SHEET = 63;
  const VERSION = '@VERSION@';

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
        ['0', 'Backspace', 'Enter'], ['F10', 'J', 'N', 'Space'], ['P', 'R', 'Esc']],
      piano: PIANO, octave: ['Down', 'Up'],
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
  // What a screen reader says for each key.
  const SPOKEN = { Enter: 'Eingabetaste', Backspace: 'Rücktaste', Esc: 'Escape', Space: 'Leertaste',
    Up: 'Pfeil nach oben', Down: 'Pfeil nach unten', Left: 'Pfeil nach links', Right: 'Pfeil nach rechts',
    PgUp: 'Bild nach oben', PgDn: 'Bild nach unten', F10: 'F10, Eingabe löschen', '<': 'kleiner als',
    '=': 'gleich', '>': 'größer als', ',': 'Komma', '.': 'Punkt' };
  const spoken = (name) => SPOKEN[name] || (/^F\d+$/.test(name) ? name : `Taste ${name.toUpperCase()}`);
  const WIDE = new Set(['Enter', 'Space', 'Backspace', 'Esc', 'PgUp', 'PgDn']);
  // Settings that only tests and benchmarks give: with one of them the page keeps what they
  // read (the picture when the key script runs out).
  const TEST_SETTINGS = ['PC_KEYS', 'PC_TRACE', 'PC_SNAPSHOT', 'PC_CLOCK'];

  // Keyboard keys that have a name in key scripts; every other key comes as its character.
  const NAMED = { Enter: 'Enter', Escape: 'Esc', Backspace: 'Backspace', Tab: 'Tab',
    ArrowUp: 'Up', ArrowDown: 'Down', ArrowLeft: 'Left', ArrowRight: 'Right', Home: 'Home',
    End: 'End', PageUp: 'PgUp', PageDown: 'PgDn', Insert: 'Insert', Delete: 'Delete' };
  for (let i = 1; i <= 12; ++i) NAMED['F' + i] = 'F' + i;

  const $ = (id) => document.getElementById(id);
  // The module's picture at 640 x 480 in #screen (not shown); the view shows it scaled.
  const canvas = $('screen'), ctx = canvas.getContext('2d', { alpha: false });
  const view = $('view'), viewCtx = view.getContext('2d', { alpha: false });
  const picture = ctx.createImageData(W, H);
  const cursorBox = $('cursor'), messages = $('messages'), keysBox = $('keys');
  const startBox = $('start'), endBox = $('end');
  const params = new URLSearchParams(location.search);
  const testing = TEST_SETTINGS.some((name) => params.has(name));

  // What tests and the benchmark read: frames drawn, the first one's time, the moment the key
  // script ran out (with the picture then, where a test setting is given).
  const state = { frames: 0, firstFrameMs: null, scriptEnd: null, running: null, ended: null,
    messages: [], notices: [], painted: 0 };
  let unshown = false;  // the picture changed while the tab was hidden
  document.addEventListener('visibilitychange', () => {
    if (document.hidden || !unshown) return;
    unshown = false;
    ctx.putImageData(picture, 0, 0);
    paint(0, 0, W, H);
  });
  window.wobbel = state;

  // ---- Storage the browser may refuse (blocked site data throws on the first touch).
  function storage(kind) {
    try {
      const s = window[kind];
      s.getItem('wobbel');
      return s;
    } catch (e) {
      return null;
    }
  }
  const session = storage('sessionStorage'), local = storage('localStorage');
  // What the page cannot offer here, in German, once each.
  function notice(text) {
    if (state.notices.includes(text)) return;
    state.notices.push(text);
    const p = document.createElement('p');
    p.textContent = text;
    $('notices').append(p);
    $('notices').hidden = false;
  }

  // ---- Messages: what the programs write to standard error (German already).
  function showMessage(text) {
    state.messages.push(text);
    const p = document.createElement('p');
    p.textContent = text;
    messages.append(p);
    messages.hidden = false;
  }

  // ---- Picture size: the largest 4:3 rectangle of device pixels that fits. The view holds
  // the picture at the largest whole factor (each pixel a square of pixels); the browser's
  // smooth scaling takes the last, smaller step, so that edges stay sharp and no row or
  // column is doubled unevenly. PC_SCALE=whole keeps to whole factors, with bars around.
  const wholeOnly = params.get('PC_SCALE') === 'whole';
  function fitScreen() {
    const stage = $('stage');
    const ratio = window.devicePixelRatio || 1;
    let dw = Math.floor(stage.clientWidth * ratio), dh = Math.floor(stage.clientHeight * ratio);
    if (dw * H > dh * W) dw = Math.floor(dh * W / H);
    else dh = Math.floor(dw * H / W);
    const whole = Math.max(1, Math.floor(dw / W));
    if (wholeOnly && dw >= W) { dw = W * whole; dh = H * whole; }
    const box = $('screen-box');
    box.style.width = dw / ratio + 'px';
    box.style.height = dh / ratio + 'px';
    view.classList.toggle('exact', dw === W * whole);
    if (view.width !== W * whole) {
      view.width = W * whole;
      view.height = H * whole;
      paint(0, 0, W, H);
    }
  }
  // Puts the rectangle of the picture into the view, each pixel as a square.
  function paint(x, y, w, h) {
    const k = view.width / W;
    viewCtx.imageSmoothingEnabled = false;
    viewCtx.drawImage(canvas, x, y, w, h, x * k, y * k, w * k, h * k);
  }
  new ResizeObserver(fitScreen).observe($('stage'));
  // The keys fit what is visible of the page, above a tablet's keyboard or browser bars.
  const visible = window.visualViewport;
  if (visible) {
    const fitViewport = () => document.documentElement.style.setProperty('--visible-height', visible.height + 'px');
    visible.addEventListener('resize', fitViewport);
    fitViewport();
  }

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
    docs: (() => {
      try {
        const docs = JSON.parse(session && session.getItem('wobbel-tray'));
        return Array.isArray(docs) ? docs : [];
      } catch (e) {
        return [];
      }
    })(),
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
      try { if (session) session.setItem('wobbel-tray', JSON.stringify(this.docs)); } catch (e) { /* full */ }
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
  const closeTray = () => { $('tray').hidden = true; $('show-tray').focus(); };
  $('show-tray').onclick = () => { $('tray').hidden = false; $('close-tray').focus(); };
  $('close-tray').onclick = closeTray;
  $('print').onclick = () => window.print();

  // ---- The Lernstand: what each child practised, kept in the browser's IndexedDB. The whole
  // record is read into memory before the first program starts; every instance of the module
  // asks this one copy (lernstand/web_store.cpp) and is answered at once. Each change
  // goes to IndexedDB in a transaction of its own as it happens, so that a closed tab loses at
  // most the change in progress, and, once written, to the page's other tabs for their copies.
  const lernstand = (() => {
    // Each store's fields. Runs and what was done in them are keyed by child first, so that a
    // child's records go with one key range.
    const FIELDS = {
      children: { id: 'number', name: 'string', uuid: 'string', link: 'string' },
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
    // Beside the copy's stores: the events to sync (each with its number in the record's
    // epoch, 0 while its child is not linked) and the sync's state, read where they are.
    const ALL = [...STORES, 'events', 'sync'];
    const OF_CHILD = ['runs', 'tasks', 'clockSettings', 'games', 'events'];
    const keyPath = (s) => (s === 'settings' || s === 'sync' ? 'name' : OF_CHILD.includes(s) ? ['child', 'id'] : 'id');
    const keyOf = (s, v) => (s === 'settings' ? v.name : v.id);
    const TYPES = Object.fromEntries(STORES.map((s) => [s, Object.entries(FIELDS[s])]));
    const valid = (s, v) => v !== null && typeof v === 'object' &&
      TYPES[s].every(([field, type]) => typeof v[field] === type);
    const VERSION = 2;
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
    let known = null;  // the sync's state as last read or written here
    const record = { writing: 0 };  // changes not yet written (the tests wait for them)

    const empty = () => Object.fromEntries(STORES.map((s) => [s, new Map()]));
    const hex = (bytes) => [...bytes].map((b) => b.toString(16).padStart(2, '0')).join('');
    const random = (n) => crypto.getRandomValues(new Uint8Array(n));
    const newEpoch = () => hex(random(16));
    const newUuid = () => {
      const b = random(16);
      b[6] = (b[6] & 0x0f) | 0x40;
      b[8] = (b[8] & 0x3f) | 0x80;
      const h = hex(b);
      return `${h.slice(0, 8)}-${h.slice(8, 12)}-${h.slice(12, 16)}-${h.slice(16, 20)}-${h.slice(20)}`;
    };
    // The programs' local time ("2024-03-04 10:15:00") as an instant with the offset it had.
    const instant = (local) => {
      const m = /^(\d{4})-(\d\d)-(\d\d)[ T](\d\d):(\d\d):(\d\d)$/.exec(local || '');
      const d = m ? new Date(+m[1], m[2] - 1, +m[3], +m[4], +m[5], +m[6]) : new Date();
      const two = (n) => String(n).padStart(2, '0');
      const offset = -d.getTimezoneOffset(), sign = offset < 0 ? '-' : '+';
      return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}T${two(d.getHours())}:` +
        `${two(d.getMinutes())}:${two(d.getSeconds())}${sign}${two(Math.floor(Math.abs(offset) / 60))}:${two(Math.abs(offset) % 60)}`;
    };
    // What the server takes: texts of at most 200 bytes (cut at a character), numbers in their
    // ranges, of a task's wrong answers the first 8 of at most 40 bytes each.
    const text = (t, most = 200) => {
      const chars = Array.from(String(t));
      while (new TextEncoder().encode(chars.join('')).length > most) chars.pop();
      return chars.join('');
    };
    const MAX_WRONG_ANSWERS = 8, MAX_WRONG_ANSWER_BYTES = 40;
    const answers = (list) => (Array.isArray(list) && list.length
      ? { x: list.slice(0, MAX_WRONG_ANSWERS).map((a) => text(a, MAX_WRONG_ANSWER_BYTES)) } : {});
    const bounded = (n, lo, hi) => Math.min(hi, Math.max(lo, Math.round(Number(n) || 0)));
    const eventOf = {
      start: (r) => ({ k: 'start', run: r.id, at: instant(r.started), p: text(r.program), t: bounded(r.topic, 0, 9999) }),
      end: (r) => ({ k: 'end', run: r.id, at: instant(r.ended) }),
      task: (t) => ({ k: 'task', run: t.run, at: instant(t.at), t: bounded(t.topic, 0, 9999), q: text(t.question),
        a: text(t.expected), w: bounded(t.wrongTries, 0, 1000), f: t.firstTry,
        s: Math.min(86400, Math.max(0, Number(t.seconds) || 0)), ...answers(t.wrongAnswers) }),
      clock: (j) => ({ k: 'clock', run: j.run, at: instant(j.at), h: bounded(j.targetHour, 0, 23),
        m: bounded(j.targetMinute, 0, 59), n: bounded(j.attempt, 1, 1000), r: j.right }),
      game: (g, program) => ({ k: 'game', run: g.run, at: instant(g.at), p: text(program), l: bounded(g.limit, 1, 1000000),
        n: bounded(g.tries, 0, 1000) }),
    };
    // Ids go up with the time they are made: a millisecond (or the next free one) times 1024,
    // plus this tab's own random part, so that two tabs writing at once do not pick the same.
    const TAB = Math.floor(Math.random() * 1024);
    const newId = () => {
      lastId = (Math.max(Date.now(), Math.floor(lastId / 1024) + 1)) * 1024 + TAB;
      return lastId;
    };

    function openDatabase(dbName) {
      return new Promise((resolve, reject) => {
        const request = indexedDB.open(dbName, VERSION);
        request.onupgradeneeded = (e) => {
          for (const s of ALL) {
            if (!request.result.objectStoreNames.contains(s)) request.result.createObjectStore(s, { keyPath: keyPath(s) });
          }
          // The events still to send, by number: only those have the field "pending".
          const events = request.transaction.objectStore('events');
          if (!events.indexNames.contains('pending')) events.createIndex('pending', 'pending');
          upgrade(request.transaction, e.oldVersion);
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

    // Version 2: an epoch for the record, a UUID and a link for each child, and every run,
    // task, setting and game so far as events in the order they happened, to be numbered
    // when their child is linked.
    function upgrade(tx, from) {
      tx.objectStore('sync').put({ name: 'state', epoch: newEpoch(), next: 1, watermark: 0, version: 0,
        token: '', server: '', synced: '', failed: '' });
      if (from < 1) return;
      const read = {};
      for (const s of STORES) {
        if (s === 'settings') continue;
        const all = tx.objectStore(s).getAll();
        all.onsuccess = () => { read[s] = all.result; };
      }
      // Requests of one transaction are answered in order: the last one sees all of them.
      tx.objectStore('settings').count().onsuccess = () => {
        for (const c of read.children) tx.objectStore('children').put({ uuid: newUuid(), link: '', ...c });
        const runs = new Map(read.runs.map((r) => [r.id, r]));
        const happened = [];
        for (const r of read.runs) {
          happened.push({ at: r.started, id: r.id, child: r.child, wire: eventOf.start(r) });
          if (r.ended) happened.push({ at: r.ended, id: r.id, child: r.child, wire: eventOf.end(r) });
        }
        for (const t of read.tasks) happened.push({ at: t.at, id: t.id, child: t.child, wire: eventOf.task(t) });
        for (const j of read.clockSettings) happened.push({ at: j.at, id: j.id, child: j.child, wire: eventOf.clock(j) });
        for (const g of read.games) {
          const run = runs.get(g.run);
          happened.push({ at: g.at, id: g.id, child: g.child, wire: eventOf.game(g, run ? run.program : '') });
        }
        happened.sort((a, b) => (a.at < b.at ? -1 : a.at > b.at ? 1 : a.id - b.id));
        const events = tx.objectStore('events');
        for (const h of happened) events.put({ child: h.child, id: newId(), seq: 0, acked: false, wire: h.wire });
      };
    }

    function apply(c) {
      if (c.put) {
        data[c.put].set(keyOf(c.put, c.value), c.value);
        lastId = Math.max(lastId, c.value.id || 0);
      }
      if (c.removeChild !== undefined) {
        data.children.delete(c.removeChild);
        for (const s of OF_CHILD) for (const [key, v] of data[s] || []) if (v.child === c.removeChild) data[s].delete(key);
      }
      if (c.removeAll) {
        for (const s of STORES) if (s !== 'settings') data[s].clear();
        data.settings.delete(c.removeAll.forget);
      }
    }
    // Children that this tab added while another tab added one of the same name: this tab's id
    // to the other's, under which the child is kept and known to the other tabs.
    const sameChild = new Map();
    const shared = (id) => sameChild.get(id) ?? id;
    // The change as IndexedDB and the other tabs are to know it.
    function sharedChange(c) {
      if (!sameChild.size) return c;
      if (c.removeChild !== undefined) return { removeChild: shared(c.removeChild) };
      if (!c.put) return c;
      const v = { ...c.value };
      if (c.put === 'children') v.id = shared(v.id);
      else if (typeof v.child === 'number') v.child = shared(v.child);
      else if (c.put === 'settings' && v.name === 'last_child') v.value = String(shared(Number(v.value)));
      const event = c.event && { ...c.event, child: shared(c.event.child) };
      return { ...c, value: v, event };
    }
    // Writes the change; a new child only when no child of its name is there, read in the same
    // transaction, so that two tabs never make two children of one name. Calls told(change)
    // with what the other tabs are to hear (null: nothing).
    function write(tx, c, told) {
      if (c.newChild) {
        const children = tx.objectStore('children');
        const all = children.getAll();
        all.onsuccess = () => {
          const other = all.result.find((v) => v.name === c.value.name && v.id !== c.value.id);
          if (other) {
            // This tab goes on with its id; the copy keeps one child of the name.
            sameChild.set(c.value.id, other.id);
            if (data) data.children.delete(other.id);
            told(null);
          } else {
            children.put(c.value);
            told(c);
          }
        };
        return;
      }
      told(c);
      if (c.put) tx.objectStore(c.put).put(c.value);
      if (c.event) addEvent(tx, c.event);
      if (c.removeChild !== undefined) {
        tx.objectStore('children').delete(c.removeChild);
        const range = IDBKeyRange.bound([c.removeChild], [c.removeChild, Infinity]);
        for (const s of OF_CHILD) tx.objectStore(s).delete(range);
      }
      if (c.removeAll) {
        for (const s of STORES) if (s !== 'settings') tx.objectStore(s).clear();
        tx.objectStore('events').clear();
        tx.objectStore('settings').delete(c.removeAll.forget);
      }
    }
    // The event's number is drawn in the transaction that writes it: two tabs never draw
    // the same. A child not linked gets none yet.
    // The event with its number; one to be sent is found by it (the index "pending").
    function numbered(event, seq) {
      const { pending, ...rest } = event;
      return seq > 0 ? { ...rest, seq, pending: seq } : { ...rest, seq };
    }
    function addEvent(tx, event) {
      const child = tx.objectStore('children').get(event.child);
      const got = tx.objectStore('sync').get('state');
      got.onsuccess = () => {
        const s = got.result;
        const linked = !!(child.result && child.result.link);
        tx.objectStore('events').put(numbered({ child: event.child, id: event.id, acked: false, wire: event.wire },
          linked ? s.next : 0));
        if (linked) tx.objectStore('sync').put({ ...s, next: s.next + 1 });
      };
    }
    const channel = typeof BroadcastChannel === 'function' ? new BroadcastChannel('wobbel-lernstand') : null;
    const heard = [];  // other tabs' changes while the copy is read
    if (channel) {
      channel.onmessage = (e) => {
        if (e.data.name !== name) return;
        const c = e.data.change;
        if (c.put === 'children' && [...sameChild.values()].includes(c.value.id)) return;  // known here by another id
        if (data) apply(c);
        else heard.push(c);
      };
    }
    // A change waits for the child added last to be written, so that it is written under the
    // id the other tabs know that child by; IndexedDB keeps the order of the others.
    let childAdded = Promise.resolve();
    function change(c) {
      apply(c);
      ++record.writing;
      const dbName = name, opened = database;
      const written = childAdded.then(() => new Promise((finished) => {
        let heardChange = null;
        const done = (error) => {
          --record.writing;
          if (error) problem = new StoreError(error.name === 'QuotaExceededError' ? 'Full' : 'Failed', `${dbName}: ${error.name}: ${error.message}`);
          else if (channel && heardChange) channel.postMessage({ name: dbName, change: heardChange });
          finished();
        };
        opened.then((db) => {
          let tx;
          try {
            tx = db.transaction(ALL, 'readwrite');
          } catch (e) {
            done(e);
            return;
          }
          let refused = null;
          tx.oncomplete = () => done(null);
          tx.onabort = () => done(tx.error || refused);
          try {
            write(tx, sharedChange(c), (told) => { heardChange = told; });
          } catch (e) {
            refused = e;
            tx.abort();
          }
        }, done);
      }));
      if (c.newChild) childAdded = written;
      return written;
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
      known = await asked(db.transaction('sync').objectStore('sync').get('state'));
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
    // Who practises, for the page to show: the child chosen in mathe or whose run begins.
    let practising = null;
    const tellPractising = (id) => {
      practising = id;
      const child = data.children.get(id);
      if (record.practising) record.practising(child ? child.name : '');
    };
    // Something done was recorded: the sync hears of it once it is written.
    const recorded = (c, wire) => {
      change({ ...c, event: { child: c.value.child, id: newId(), wire } }).then(() => { if (record.recorded) record.recorded(); });
    };
    const byTime = (a, b) => (a.at < b.at ? -1 : a.at > b.at ? 1 : a.id - b.id);
    const OPS = {
      name: () => [[`IndexedDB ${name}`]],
      open(mode) {
        if (mode === 'existing' && !data.children.size && !data.settings.size) throw new StoreError('Missing', `${name}: empty`);
      },
      check() {},
      children: () => [...data.children.values()].sort((a, b) => a.id - b.id).map((c) => [c.id, c.name, c.uuid]),
      classLink(id) {
        const child = data.children.get(Number(id));
        if (!child || !child.link || !known) return [];
        return [[known.server, child.link, child.className || '', localTime(known.synced)]];
      },
      // The weekly plans of the last pull, kept as the server sent them (JSON).
      // A row per plan: child, from, to, the topics with a blank between; the module reads no JSON.
      assignments() {
        let list = [];
        try { list = JSON.parse((known && known.assignments) || '[]'); } catch { list = []; }
        const day = /^\d{4}-\d\d-\d\d$/;
        return (Array.isArray(list) ? list : [])
          .filter((a) => a && typeof a.child === 'string' && day.test(a.from) && day.test(a.to) && a.from <= a.to && Array.isArray(a.topics))
          .map((a) => [a.child, a.from, a.to, a.topics.filter(Number.isInteger).join(' ')])
          .filter((r) => r[3] !== '');
      },
      linkChild(id, server, serverChild, className, token) {
        if (!data.children.has(Number(id))) throw new StoreError('Failed', `no child ${id}`);
        record.sync.link(Number(id), { id: serverChild, name: data.children.get(Number(id)).name, class: className }, token, server)
          .catch((e) => { problem = new StoreError('Failed', `${name}: ${e && e.message}`); });
      },
      addChild(childName) {
        nameTaken(childName);
        const child = { id: newId(), name: childName, uuid: newUuid(), link: '' };
        change({ put: 'children', value: child, newChild: true });
        return [[child.id]];
      },
      renameChild(id, childName) {
        const child = data.children.get(Number(id));
        if (!child) return;
        nameTaken(childName, child.id);
        change({ put: 'children', value: { ...child, name: childName } });
        if (child.id === practising) tellPractising(child.id);
      },
      removeChild(id) {
        change({ removeChild: Number(id) });
        if (Number(id) === practising) tellPractising(null);
      },
      removeAll(forget) {
        change({ removeAll: { forget } });
        tellPractising(null);
      },
      setting: (settingName) => [[data.settings.has(settingName) ? data.settings.get(settingName).value : '']],
      setSetting(settingName, value) {
        change({ put: 'settings', value: { name: settingName, value } });
        if (settingName === 'last_child') tellPractising(Number(value));
      },
      beginRun(child, program, topic, at) {
        if (!data.children.has(Number(child))) throw new StoreError('Failed', `no child ${child}`);
        const run = { child: Number(child), id: newId(), program, topic: Number(topic), started: at, ended: '' };
        change({ put: 'runs', value: run, event: { child: run.child, id: newId(), wire: eventOf.start(run) } });
        tellPractising(run.child);
        return [[run.id]];
      },
      endRun(id, at) {
        const run = data.runs.get(Number(id));
        if (!run) return;
        const ended = { ...run, ended: at };
        recorded({ put: 'runs', value: ended }, eventOf.end(ended));
      },
      addTask(id, at, topic, question, expected, wrongTries, firstTry, seconds, wrongAnswers = '') {
        const run = runOf(id);
        const task = { child: run.child, id: newId(), run: run.id, at, topic: Number(topic),
          question, expected, wrongTries: Number(wrongTries), firstTry: firstTry === '1', seconds: Number(seconds),
          wrongAnswers: wrongAnswers ? wrongAnswers.split('\n') : [] };
        recorded({ put: 'tasks', value: task }, eventOf.task(task));
      },
      addSetting(id, at, targetHour, targetMinute, attempt, right) {
        const run = runOf(id);
        const judged = { child: run.child, id: newId(), run: run.id, at,
          targetHour: Number(targetHour), targetMinute: Number(targetMinute), attempt: Number(attempt),
          right: right === '1' };
        recorded({ put: 'clockSettings', value: judged }, eventOf.clock(judged));
      },
      addGame(id, at, limit, tries) {
        const run = runOf(id);
        const game = { child: run.child, id: newId(), run: run.id, at, limit: Number(limit), tries: Number(tries) };
        recorded({ put: 'games', value: game }, eventOf.game(game, run.program));
      },
      activity(child, fromDay) {
        const of = (s) => [...data[s].values()].filter((v) => v.child === Number(child) && v.at >= fromDay).sort(byTime);
        return [
          ...of('tasks').map((t) => ['task', t.at, t.topic, t.question, t.expected, t.wrongTries, t.firstTry ? 1 : 0, t.seconds,
            (t.wrongAnswers || []).join('\n')]),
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

    // ---- What the sync reads and marks, straight in IndexedDB, so that every tab sees one
    // state. Each step is one transaction; a step that finds another epoch than the one its
    // batch was sent in does nothing (another tab renewed it meanwhile).
    const asked = (r) => new Promise((resolve, reject) => {
      r.onsuccess = () => resolve(r.result);
      r.onerror = () => reject(r.error);
    });
    async function inTransaction(mode, work) {
      const db = await database;
      const tx = db.transaction(ALL, mode);
      const done = new Promise((resolve, reject) => { tx.oncomplete = resolve; tx.onabort = () => reject(tx.error); });
      let result;
      try {
        result = await work(tx);
      } catch (e) {
        try { tx.abort(); } catch (_) { /* over already */ }
        await done.catch(() => {});
        throw e;
      }
      await done;
      return result;
    }
    const stateIn = (tx) => asked(tx.objectStore('sync').get('state')).then((s) => (known = s));
    // A moment (a Date or as the page notes it) in the programs' local time; empty for none.
    const localTime = (moment) => {
      if (!moment) return '';
      const d = new Date(moment), two = (n) => String(n).padStart(2, '0');
      return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())} ${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}`;
    };
    // A new epoch: every event not acknowledged numbered from 1 in the order recorded, those
    // of children not linked left without a number.
    async function renumber(tx, s) {
      const links = new Map((await asked(tx.objectStore('children').getAll())).map((c) => [c.id, c.link]));
      const events = (await asked(tx.objectStore('events').getAll())).sort((a, b) => a.id - b.id);
      let next = 1;
      for (const e of events) {
        if (e.acked) continue;
        const seq = links.get(e.child) ? next++ : 0;
        if (seq !== e.seq || (seq > 0) !== ('pending' in e)) tx.objectStore('events').put(numbered(e, seq));
      }
      const renewed = { ...s, epoch: newEpoch(), next, watermark: 0 };
      tx.objectStore('sync').put((known = renewed));
      return renewed;
    }
    // The copy and the other tabs learn of a change made here.
    const told = (c) => {
      if (data) apply(c);
      if (channel) channel.postMessage({ name, change: c });
      if (c.removeChild !== undefined && c.removeChild === practising) tellPractising(null);
      else if (practising !== null) tellPractising(practising);
    };
    record.sync = {
      state: () => inTransaction('readonly', stateIn),
      // The next events to send, by number, each as on the wire.
      unacknowledged: (max) => inTransaction('readonly', async (tx) => {
        const s = await stateIn(tx);
        const links = new Map((await asked(tx.objectStore('children').getAll())).map((c) => [c.id, c.link]));
        const events = (await asked(tx.objectStore('events').index('pending')
          .getAll(IDBKeyRange.lowerBound(s.watermark, true), max))).filter((e) => links.get(e.child));
        return { state: s, events: events.map((e) => ({ seq: e.seq, child: links.get(e.child), ...e.wire })) };
      }),
      acknowledge: (epoch, seq) => inTransaction('readwrite', async (tx) => {
        const s = await stateIn(tx);
        if (s.epoch !== epoch) return;
        for (const e of await asked(tx.objectStore('events').index('pending').getAll(IDBKeyRange.upperBound(seq)))) {
          const { pending, ...done } = e;
          tx.objectStore('events').put({ ...done, acked: true });
        }
        tx.objectStore('sync').put((known = { ...s, watermark: Math.max(s.watermark, seq) }));
      }),
      renew: (epoch) => inTransaction('readwrite', async (tx) => {
        const s = await stateIn(tx);
        if (s.epoch === epoch) await renumber(tx, s);
      }),
      note: (fields) => inTransaction('readwrite', async (tx) => {
        tx.objectStore('sync').put((known = { ...(await stateIn(tx)), ...fields }));
      }),
      // What the server says of the children linked here: its names kept, a deleted child
      // erased with everything recorded of it, an unlinked one kept but sent no more.
      applyPull: (epoch, pulled) => inTransaction('readwrite', async (tx) => {
        const s = await stateIn(tx);
        const children = await asked(tx.objectStore('children').getAll());
        const deleted = new Set(pulled.deletions || []), unlinked = new Set(pulled.unlinked || []);
        const named = new Map((pulled.children || []).map((c) => [c.id, c]));
        const changes = [];
        for (const c of children) {
          if (!c.link) continue;
          if (deleted.has(c.link)) {
            tx.objectStore('children').delete(c.id);
            const range = IDBKeyRange.bound([c.id], [c.id, Infinity]);
            for (const st of OF_CHILD) tx.objectStore(st).delete(range);
            changes.push({ removeChild: c.id });
          } else if (unlinked.has(c.link)) {
            const v = { ...c, link: '' };
            tx.objectStore('children').put(v);
            changes.push({ put: 'children', value: v });
          } else if (named.has(c.link)) {
            const v = { ...c, serverName: String(named.get(c.link).name), className: String(named.get(c.link).class) };
            tx.objectStore('children').put(v);
            changes.push({ put: 'children', value: v });
          }
        }
        const gaps = changes.some((c) => c.removeChild !== undefined || !c.value.link);
        // The plans come whole with every pull: the list kept is replaced, a removed plan goes.
        const plans = Array.isArray(pulled.assignments) ? JSON.stringify(pulled.assignments) : s.assignments;
        const after = { ...s, version: Number(pulled.version) || s.version, assignments: plans || '' };
        if (gaps && s.epoch === epoch) await renumber(tx, after);
        else tx.objectStore('sync').put((known = after));
        return changes;
      }).then((changes) => changes.forEach(told)),
      // A child of this record is now the server's child; what it did before syncs too.
      link: (id, child, token, server) => inTransaction('readwrite', async (tx) => {
        const s = await stateIn(tx);
        const mine = await asked(tx.objectStore('children').get(shared(id)));
        if (!mine) throw new StoreError('Failed', `no child ${id}`);
        const v = { ...mine, link: child.id, serverName: String(child.name), className: String(child.class) };
        tx.objectStore('children').put(v);
        await renumber(tx, { ...s, token, server, version: s.server === server ? s.version : 0 });
        return v;
      }).then((v) => told({ put: 'children', value: v })),
      ready: () => data !== null && problem === null && database !== null,
      children: () => (data ? [...data.children.values()] : []),
      practising: () => (data && practising !== null ? data.children.get(practising) : undefined),
      chosen: () => {
        const last = data && data.settings.get('last_child');
        return practising ?? (last ? Number(last.value) : null);
      },
      choose: (id) => change({ put: 'settings', value: { name: 'last_child', value: String(id) } }),
      addChild: async (childName) => {
        const [[id]] = OPS.addChild(childName);
        await childAdded;
        return id;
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
    record.instant = instant;
    record.localTime = localTime;
    record.unavailable = () => problem !== null && problem.kind === 'Unavailable';
    return record;
  })();
  state.lernstand = lernstand;
  state.tray = tray;

  // ---- The Klassenzimmer: the record syncs with the school's server once a child is linked
  // there by its join code. Off the child's path: at the start, a few seconds after something
  // is recorded, when the network is back; after a failure it waits 2 s, doubling to 5 minutes.
  const klasse = (() => {
    const AFTER_EVENT_MS = 3000, FIRST_RETRY_MS = 2000, LONGEST_RETRY_MS = 5 * 60 * 1000, TIMEOUT_MS = 10000;
    const BATCH = 500, MAX_RENEWALS = 3;
    const rec = lernstand.sync;
    const k = { syncs: 0, last: null, delay: FIRST_RETRY_MS, backingOff: false, due: null, timer: 0, running: null };

    class Refused extends Error {}
    const call = (server, token, path, body) => fetch(new URL(path, server), {
      method: body ? 'POST' : 'GET',
      headers: { ...(token ? { Authorization: `Bearer ${token}` } : {}), ...(body ? { 'Content-Type': 'application/json' } : {}) },
      body: body ? JSON.stringify(body) : undefined,
      cache: 'no-store',
      signal: AbortSignal.timeout ? AbortSignal.timeout(TIMEOUT_MS) : undefined,
    }).catch(() => { throw new Refused('keine Antwort vom Server'); });
    const answerOf = (r) => r.json().then((j) => (j && typeof j === 'object' ? j : {}), () => ({}));

    // One sync: a pull, then every unacknowledged event in batches.
    async function once() {
      const s = await rec.state();
      if (!s.token || !s.server) return;
      // A task's wrong answers go only to a server that says it keeps them (older ones refuse them).
      let keepsAnswers = false;
      const pull = async () => {
        const st = await rec.state();
        const r = await call(st.server, st.token, `/v1/pull?since=${st.version}`);
        if (r.status !== 200) throw new Refused(`die Abfrage wurde abgelehnt (${r.status})`);
        const pulled = await answerOf(r);
        keepsAnswers = Array.isArray(pulled.optional) && pulled.optional.includes('x');
        await rec.applyPull(st.epoch, pulled);
      };
      await pull();
      let renewals = 0;
      for (;;) {
        const { state: st, events: all } = await rec.unacknowledged(BATCH);
        if (!all.length) break;
        const events = keepsAnswers ? all : all.map(({ x, ...rest }) => rest);
        const last = events[events.length - 1].seq;
        const r = await call(st.server, st.token, '/v1/push', { epoch: st.epoch, clock: lernstand.instant(lernstand.localTime(new Date())), events });
        const answer = await answerOf(r);
        if (r.status === 200) {
          // Never past what this batch sent: the server's epoch may hold more than this record.
          const acked = Math.min(Number(answer.acked) || 0, last);
          if (acked > st.watermark) { await rec.acknowledge(st.epoch, acked); continue; }
          // The server lacks earlier events of this epoch (restored from a backup).
          if (++renewals > MAX_RENEWALS) throw new Refused('der Server bestätigt nichts');
          await rec.renew(st.epoch);
          continue;
        }
        if (++renewals > MAX_RENEWALS) throw new Refused(`der Server lehnt die Ereignisse ab (${r.status})`);
        if (r.status === 409) {
          // A restored or copied record: what came before the clash is stored as it is here.
          const same = Math.min(Number(answer.acked) || 0, (Number(answer.seq) || 1) - 1);
          if (same > st.watermark) await rec.acknowledge(st.epoch, same);
          await rec.renew(st.epoch);
          continue;
        }
        if (r.status === 410 || (r.status === 403 && answer.child)) {
          await pull();
          await rec.renew(st.epoch);
          continue;
        }
        throw new Refused(`der Server lehnt die Ereignisse ab (${r.status})`);
      }
    }

    function schedule(ms) {
      const at = Date.now() + ms;
      if (k.due !== null && k.due <= at) return;
      clearTimeout(k.timer);
      k.due = at;
      k.timer = setTimeout(run, ms);
    }
    async function run() {
      k.due = null;
      if (k.running) { await k.running; return schedule(0); }
      if (!rec.ready()) return;
      k.running = (async () => {
        try {
          await once();
          k.last = { ok: true, at: new Date() };
          k.backingOff = false;
          k.delay = FIRST_RETRY_MS;
          const s = await rec.state();
          if (s.token) await rec.note({ synced: new Date().toISOString(), failed: '' });
        } catch (e) {
          k.last = { ok: false, at: new Date(), error: e instanceof Refused ? e.message : String(e) };
          k.backingOff = true;
          schedule(k.delay);
          k.delay = Math.min(k.delay * 2, LONGEST_RETRY_MS);
          await rec.note({ failed: new Date().toISOString() }).catch(() => {});
        } finally {
          ++k.syncs;
          k.running = null;
          show();
        }
      })();
      await k.running;
    }
    // Something was recorded: sync soon; while the server is away the backoff decides.
    lernstand.recorded = () => { if (!k.backingOff) schedule(AFTER_EVENT_MS); };
    window.addEventListener('online', () => {
      k.backingOff = false;
      k.delay = FIRST_RETRY_MS;
      schedule(0);
    });

    // Beside "Es übt": the class of the child practising and when it last synced.
    async function show() {
      const box = $('link');
      const child = rec.ready() ? rec.practising() : undefined;
      if (!child || !child.link) { box.hidden = true; box.textContent = ''; return; }
      const s = await rec.state();
      const time = (iso) => new Date(iso).toLocaleString('de-DE', { day: 'numeric', month: 'numeric', hour: '2-digit', minute: '2-digit' });
      const who = child.className ? `Klasse ${child.className}` : 'Klasse';
      const when = s.synced ? `abgeglichen ${time(s.synced)}` : 'noch nicht abgeglichen';
      const failing = s.failed && (!s.synced || s.failed > s.synced) ? ', Server nicht erreichbar' : '';
      box.textContent = `${who} (${child.serverName || child.name}), ${when}${failing}`;
      box.hidden = false;
    }

    // ---- Joining: the server's address and the child's join code link a child of this record.
    const dialog = $('join-dialog');
    const NEW_CHILD = 'neu';
    const ownOrigin = () => (location.protocol.startsWith('http') ? location.origin : '');
    function openDialog(code) {
      if (!rec.ready()) return;
      const pick = $('join-child');
      pick.textContent = '';
      const chosen = rec.chosen();
      for (const c of rec.children().sort((a, b) => a.id - b.id)) {
        const o = new Option(c.link ? `${c.name} (schon verbunden)` : c.name, String(c.id), false, c.id === chosen);
        pick.append(o);
      }
      pick.append(new Option('Ein neues Kind (Name vom Klassenzimmer)', NEW_CHILD, false, chosen === null));
      if (code !== undefined) {
        $('join-code').value = code;
        $('join-url').value = ownOrigin();
      } else if (!$('join-url').value) {
        $('join-url').value = ownOrigin();
      }
      $('join-error').hidden = true;
      $('join-ok').disabled = false;
      if (!dialog.open) dialog.showModal();
      (code ? $('join-ok') : $('join-url').value ? $('join-code') : $('join-url')).focus();
    }
    async function join(address, code, choice) {
      let server;
      try {
        server = new URL(address.trim());
      } catch (e) {
        throw new Refused('Bitte die Adresse des Klassenzimmers eingeben, zum Beispiel http://schule.lan:8080');
      }
      if (server.protocol !== 'http:' && server.protocol !== 'https:') throw new Refused('Die Adresse beginnt mit http:// oder https://.');
      const origin = server.origin;
      const s = await rec.state();
      const linked = rec.children().filter((c) => c.link);
      if (s.server && s.server !== origin && linked.length) {
        throw new Refused(`Dieser Lernstand ist schon mit ${s.server} verbunden.`);
      }
      const token = s.server === origin ? s.token : '';
      // Pages of other addresses may sync too, but an HTTPS page cannot reach an HTTP server
      // (nor one that predates that): then the page of the server itself helps.
      const r = await call(origin, token, '/v1/join', { code: code.trim() }).catch(() => {
        throw new Refused(origin === ownOrigin() ? `Das Klassenzimmer unter ${origin} antwortet nicht.`
          : `Das Klassenzimmer unter ${origin} antwortet nicht. Diese Seite kommt nicht von dort: bitte ${origin} im Browser öffnen und dort verbinden.`);
      });
      const answer = await answerOf(r);
      if (r.status === 404) throw new Refused('Diesen Code gibt es nicht. Bitte noch einmal von der Karte abtippen.');
      if (r.status === 429) throw new Refused('Zu viele falsche Codes; bitte später noch einmal.');
      if (r.status !== 200 || !answer.child || typeof answer.token !== 'string') throw new Refused(`Das Klassenzimmer lehnt ab (${r.status}).`);
      let id = choice === NEW_CHILD ? null : Number(choice);
      if (id === null) {
        const name = String(answer.child.name);
        const same = rec.children().find((c) => c.name === name);
        if (same && same.link && same.link !== answer.child.id) throw new Refused(`Ein anderes Kind heißt hier schon ${name}.`);
        id = same ? same.id : await rec.addChild(name);
        rec.choose(id);  // the next program practises for the child joined
      }
      await rec.link(id, answer.child, answer.token, origin);
      return answer.child;
    }
    $('join-form').addEventListener('submit', async (e) => {
      e.preventDefault();
      $('join-ok').disabled = true;
      try {
        await join($('join-url').value, $('join-code').value, $('join-child').value);
        dialog.close();
        // A reload does not ask again.
        if (params.has('join')) {
          const left = new URLSearchParams(location.search);
          left.delete('join');
          const rest = left.toString();
          history.replaceState(null, '', location.pathname + (rest ? '?' + rest : '') + location.hash);
        }
        k.backingOff = false;
        k.delay = FIRST_RETRY_MS;
        schedule(0);
      } catch (err) {
        $('join-error').textContent = err instanceof Refused ? err.message : `Das Verbinden ging nicht: ${err && err.message}`;
        $('join-error').hidden = false;
        $('join-ok').disabled = false;
      }
      show();
    });
    $('join-cancel').onclick = () => dialog.close();
    $('join').onclick = () => openDialog();

    lernstand.loaded.then(() => {
      if (!rec.ready()) return;
      $('join').hidden = false;
      const code = params.get('join');
      if (code !== null) openDialog(code);
      schedule(0);
      show();
    });
    k.show = show;
    k.openJoin = () => openDialog();
    // A sync that begins now, after any in progress (for the tests); resolves to how it went.
    k.now = async () => {
      while (k.running) await k.running;
      clearTimeout(k.timer);
      await run();
      return k.last;
    };
    return k;
  })();
  state.klasse = klasse;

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
      this.unused = '';  // the keys that mean nothing now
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
          ++state.frames;
          if (state.firstFrameMs === null) state.firstFrameMs = performance.now();
          // A hidden tab keeps the picture and shows it when it is shown again.
          if (document.hidden) { unshown = true; return; }
          ctx.putImageData(picture, 0, 0, x, y, w, h);
          paint(x, y, w, h);
          ++state.painted;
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
          state.scriptEnd = { program: run.program, frame: state.frames, at: performance.now() };
          if (testing) state.scriptEnd.pixels = Array.from(ctx.getImageData(0, 0, W, H).data);
        },
        textField(field) { typing.show(field); },
        keysUnused(names) {
          if (names === run.unused) return;
          run.unused = names;
          if (run === active()) showKeys();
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
        openJoin() { klasse.openJoin(); },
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

  // ---- Text by touch: an input over the text field the program reads, so that a tablet
  // opens its keyboard there. What is typed reaches the program as keys: to the end of its
  // text, back over what differs, then the new characters. The program draws the text.
  const typing = {
    input: $('type-here'),
    field: null,
    sent: '',  // the field's text once the program has taken the keys sent
    show(field) {
      const input = this.input, before = this.field;
      this.field = field;
      if (!field) {
        if (document.activeElement === input) input.blur();
        input.hidden = true;
        return;
      }
      const opened = !before || before.col !== field.col || before.row !== field.row;
      input.style.left = ((field.col - 1) * 8 / W * 100) + '%';
      input.style.top = ((TEXT_TOP + (field.row - 1) * 16) / H * 100) + '%';
      input.style.width = (field.width * 8 / W * 100) + '%';
      input.style.height = (16 / H * 100) + '%';
      input.maxLength = field.maxLength;
      // Once the program has taken every key, its text is the text.
      const run = active();
      if (opened || (run && !run.queue.length && field.value !== input.value)) {
        input.value = field.value;
        this.sent = field.value;
      }
      input.hidden = false;
      if (opened) {
        input.select();  // as in the program: typing replaces the text
        if (touchDevice()) input.focus({ preventScroll: true });
      }
    },
    typed() {
      const run = active(), f = this.field;
      if (!run || !f) return;
      const chars = [...this.input.value].filter((c) => f.accepted.includes(c)).slice(0, f.maxLength);
      const now = chars.join('');
      if (now !== this.input.value) this.input.value = now;
      const old = [...this.sent];
      let same = 0;
      while (same < old.length && same < chars.length && old[same] === chars[same]) ++same;
      if (same === old.length && same === chars.length) return;
      run.push({ kind: 1, name: 'End' });
      for (let i = same; i < old.length; ++i) run.push({ kind: 1, name: 'Backspace' });
      for (const c of chars.slice(same)) run.push({ kind: 2, value: c.codePointAt(0) });
      this.sent = now;
    },
  };
  typing.input.addEventListener('input', () => typing.typed());
  // Keys that edit the text in the input; the others (Enter, Esc, Tab, ...) go to the program.
  const EDITING = new Set(['Backspace', 'Delete', 'ArrowLeft', 'ArrowRight', 'Home', 'End']);

  // ---- Keys from the keyboard.
  let heldCode = null;
  window.addEventListener('keydown', (e) => {
    if ($('join-dialog').open) return;  // the dialog's fields and buttons take the keys
    if (!$('tray').hidden) {
      if (e.key === 'Escape') { e.preventDefault(); closeTray(); }
      return;
    }
    // Tab moves through the start buttons and the bar, as on any page; in the program it is
    // the program's key.
    if (e.key === 'Tab' && (!startBox.hidden || !endBox.hidden || (e.target.closest && e.target.closest('#bar')))) return;
    if (e.target.closest && e.target.closest('#bar button, #bar a, #end button') && (e.key === 'Enter' || e.key === ' ')) return;
    if (!startBox.hidden) { begin(false); e.preventDefault(); return; }
    // Ctrl and Alt together are AltGr on Windows: @, € and the braces come so.
    const altGr = e.getModifierState('AltGraph') || (e.ctrlKey && e.altKey);
    if ((e.ctrlKey || e.metaKey) && !altGr) return;
    if (e.key === 'F11' || (e.key === 'Enter' && e.altKey && !e.ctrlKey)) { e.preventDefault(); toggleFullScreen(); return; }
    if (e.target === typing.input && (EDITING.has(e.key) || [...e.key].length === 1)) return;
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
  view.addEventListener('pointerdown', (e) => {
    const run = active();
    if (!run || !run.mouse) return;
    const r = view.getBoundingClientRect();
    const x = (e.clientX - r.left) * W / r.width, y = (e.clientY - r.top) * H / r.height;
    if (x < 0 || x >= W || y < TEXT_TOP || y >= H - TEXT_TOP) return;
    e.preventDefault();
    run.push({ kind: 3, col: Math.floor(x / 8) + 1, row: Math.floor((y - TEXT_TOP) / 16) + 1 });
  });

  // ---- Touch keys.
  function keyEvent(name) {
    return [...name].length === 1 ? { kind: 2, value: name.codePointAt(0) }
      : { kind: 1, name: name };
  }
  function button(name, className, label) {
    const b = document.createElement('button');
    b.type = 'button';
    b.tabIndex = -1;
    b.dataset.key = name;
    b.textContent = label || LABELS[name] || name;
    b.setAttribute('aria-label', spoken(name));
    if (className) b.className = className;
    return b;
  }
  function row(names, className, labels = {}) {
    const r = document.createElement('div');
    r.className = 'row';
    for (const name of names) r.append(button(name, className || (WIDE.has(name) ? 'wide' : ''), labels[name]));
    return r;
  }
  let keysWanted = null;  // the reader's choice with the Tasten button; null: automatic
  const touchDevice = () => navigator.maxTouchPoints > 0 || matchMedia('(any-pointer: coarse)').matches;
  function showKeys() {
    const run = active();
    const set = run && KEYS[run.program];
    keysBox.textContent = '';
    if (!set) { keysBox.hidden = true; fitScreen(); return; }
    const unused = new Set(run.unused.split(' '));
    for (const names of set.rows) {
      const used = names.filter((n) => !unused.has(n));
      if (used.length) keysBox.append(row(used));
    }
    if (set.piano) {
      const label = document.createElement('div');
      label.className = 'label';
      label.textContent = 'Klavier nach einer Aufgabe';
      keysBox.append(label);
      for (let i = 0; i < set.piano.length; i += 7) keysBox.append(row(set.piano.slice(i, i + 7), 'piano'));
      keysBox.append(row(set.octave, 'wide', { Down: 'Oktave ↓', Up: 'Oktave ↑' }));
    }
    keysBox.hidden = !(keysWanted ?? (set.always || touchDevice()));
    fitScreen();
  }
  // A key goes down when touched; where the keys scroll, only when lifted without a swipe, so
  // that a swipe that starts on a key scrolls and types nothing.
  const scrolls = () => keysBox.scrollHeight > keysBox.clientHeight + 1;
  let pressing = null;  // { button, pointer } touched where the keys scroll, not yet typed
  function press(b) {
    const run = active();
    if (!run) return;
    if (!startBox.hidden) begin(false);
    b.classList.add('down');
    run.held = true;
    run.push(keyEvent(b.dataset.key));
  }
  keysBox.addEventListener('pointerdown', (e) => {
    const b = e.target.closest('button');
    if (!b || !active()) return;
    if (e.pointerType === 'touch' && scrolls()) {
      pressing = { button: b, pointer: e.pointerId, x: e.clientX, y: e.clientY };
      return;
    }
    e.preventDefault();
    b.setPointerCapture(e.pointerId);
    press(b);
  });
  const release = (e) => {
    if (pressing && pressing.pointer === e.pointerId) {
      const b = pressing.button;
      const moved = Math.hypot(e.clientX - pressing.x, e.clientY - pressing.y) > 10;
      pressing = null;
      if (e.type === 'pointerup' && !moved && e.target.closest && e.target.closest('button') === b) press(b);
    }
    for (const b of keysBox.querySelectorAll('button.down')) b.classList.remove('down');
    if (active()) active().held = false;
  };
  keysBox.addEventListener('pointerup', release);
  keysBox.addEventListener('pointercancel', release);  // the browser scrolls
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
      if (name === 'PC_SCALE') continue;  // the page's own: how the picture is scaled
      env.push(name + '=' + value);
    }
    return env.join('\n');
  }

  async function main() {
    const program = params.get('p') || 'mathe';
    const argument = params.get('a') || '';
    let environment;
    try {
      if (!Object.prototype.hasOwnProperty.call(KEYS, program)) {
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

  // ---- Offline use and updates: the service worker keeps every file; a new version waits
  // until the page is reloaded for it, so that a running program keeps its files.
  const NO_OFFLINE = 'Der Browser erlaubt dieser Seite keinen Service Worker: Ohne Netz lässt sie sich nicht öffnen.';
  const NO_RECORD = 'Der Browser gibt dieser Seite keinen Speicher: Es wird kein Lernstand aufgezeichnet.';
  function offerUpdate(waiting) {
    const b = $('update');
    b.hidden = false;
    b.onclick = () => {
      b.disabled = true;
      if (waiting) waiting.postMessage('skipWaiting');
      else location.reload();
    };
  }
  function keepForOffline() {
    if (!location.protocol.startsWith('http')) return;  // the single file from a disk has it all
    let workers = null;
    try {
      workers = navigator.serviceWorker || null;
    } catch (e) { /* refused */ }
    if (!workers) { notice(NO_OFFLINE); return; }
    const updating = !!workers.controller;
    workers.addEventListener('controllerchange', () => { if (updating) location.reload(); });
    workers.register('sw.js').then((registration) => {
      const watch = (worker) => worker && worker.addEventListener('statechange', () => {
        if (worker.state === 'installed' && workers.controller) offerUpdate(worker);
      });
      if (registration.waiting && workers.controller) offerUpdate(registration.waiting);
      watch(registration.installing);
      registration.addEventListener('updatefound', () => watch(registration.installing));
    }, () => notice(NO_OFFLINE));
  }

  $('version').textContent = `Dr. Wobbel ${VERSION}`;
  lernstand.practising = (childName) => {
    $('child').textContent = childName ? `Es übt: ${childName}` : '';
    $('child').hidden = !childName;
    klasse.show();
  };
  lernstand.loaded.then(() => { if (lernstand.unavailable()) notice(NO_RECORD); });
  keepForOffline();
  main();
})();
