// The module's side of the page (page.h): each call goes to Module.page, the object the page
// gives every instance of the module.
mergeInto(LibraryManager.library, {
  wobbel_video_open: function (title) { Module.page.videoOpen(UTF8ToString(title)); },
  wobbel_video_close: function () { Module.page.videoClose(); },
  wobbel_request_frame: function () { Module.page.requestFrame(); },
  wobbel_frame_due: function () { return Module.page.frameDue() ? 1 : 0; },
  wobbel_draw: function (rgba, x, y, w, h) {
    Module.page.draw(HEAPU8.subarray(rgba, rgba + 640 * 480 * 4), x, y, w, h);
  },
  wobbel_cursor: function (visible, col, row, colour) {
    Module.page.cursor(visible !== 0, col, row, colour);
  },
  wobbel_report_mouse: function (on) { Module.page.reportMouse(on !== 0); },
  wobbel_keys_unused: function (names) { Module.page.keysUnused(UTF8ToString(names)); },
  wobbel_text_field: function (open, col, row, width, maxLength, value, accepted) {
    Module.page.textField(open ? { col: col, row: row, width: width, maxLength: maxLength,
      value: UTF8ToString(value), accepted: UTF8ToString(accepted) } : null);
  },
  wobbel_script_used_up: function () { Module.page.scriptUsedUp(); },
  wobbel_open_join: function () { Module.page.openJoin(); },

  wobbel_next_event: function (kind, value, col, row, name, nameSize) {
    var e = Module.page.nextEvent();
    if (!e) return 0;
    HEAP32[kind >> 2] = e.kind;
    HEAP32[value >> 2] = e.value || 0;
    HEAP32[col >> 2] = e.col || 0;
    HEAP32[row >> 2] = e.row || 0;
    stringToUTF8(e.name || '', name, nameSize);
    return 1;
  },
  wobbel_key_held: function () { return Module.page.keyHeld() ? 1 : 0; },

  wobbel_sleep: function (ms) {
    return Asyncify.handleSleep(function (wakeUp) { Module.page.sleep(ms, wakeUp); });
  },

  wobbel_tone: function (hz) { Module.page.tone(hz); },
  wobbel_quiet: function () { Module.page.quiet(); },

  wobbel_tray_text: function (utf8, length) {
    Module.page.trayText(UTF8ArrayToString(HEAPU8, utf8, length));
  },
  wobbel_tray_page: function () { Module.page.trayPage(); },
  wobbel_tray_done: function () { Module.page.trayDone(); },

  wobbel_lernstand__deps: ['malloc'],
  wobbel_lernstand: function (request) {
    return allocateUTF8(Module.page.lernstand(UTF8ToString(request)));
  },

  wobbel_run_child: function (program, argument, environment) {
    return Asyncify.handleSleep(function (wakeUp) {
      Module.page.runChild(UTF8ToString(program), UTF8ToString(argument),
                           UTF8ToString(environment)).then(wakeUp);
    });
  },
});
