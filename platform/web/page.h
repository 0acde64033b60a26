#pragma once
// The page's side of the browser edition (library.js): what the backends ask the page to
// do. Every call goes to the page object of the running program's instance.
#include <cstdint>

extern "C" {
// The canvas.
void wobbel_video_open(const char* title);
void wobbel_video_close();
// Asks for the next display frame; the page wakes a sleeping program when it comes.
void wobbel_request_frame();
// True once the display frame asked for has come (and clears it).
int wobbel_frame_due();
// Puts the rectangle (x, y, w, h) of 640 x 480 RGBA pixels into the canvas.
void wobbel_draw(const std::uint8_t* rgba, int x, int y, int w, int h);
// The text cursor over the canvas (a blinking line of its own): cell counted from 1, colour 0..15.
void wobbel_cursor(int visible, int col, int row, int colour);
void wobbel_report_mouse(int on);
// The text field the program reads (text cells counted from 1, UTF-8 texts), or none
// (open 0): the page lays an input over it that opens the device's keyboard.
// The keys that mean nothing now (key script names, blank-separated).
void wobbel_keys_unused(const char* names);
void wobbel_text_field(int open, int col, int row, int width, int maxLength, const char* value,
                       const char* accepted);
// The program runs out of scripted keys: the page notes the picture shown now.
void wobbel_script_used_up();
// Opens the page's own dialog that joins a child of the record to its class.
void wobbel_open_join();

// Input queued by the page's event handlers. Fills kind (1 key by name, 2 character,
// 3 click) and the fields; returns 0 when the queue is empty.
int wobbel_next_event(int* kind, int* value, int* col, int* row, char* name, int nameSize);
int wobbel_key_held();

// Suspends the program for up to ms milliseconds; input and display frames wake it early.
void wobbel_sleep(int ms);

// The speaker.
void wobbel_tone(int hz);
void wobbel_quiet();

// The print tray: text of the current page (UTF-8), a new page, the document complete.
void wobbel_tray_text(const char* utf8, int length);
void wobbel_tray_page();
void wobbel_tray_done();

// Runs a program of the module in an instance of its own and waits for its exit code
// (-1 when it could not start). environment: NAME=VALUE lines.
int wobbel_run_child(const char* program, const char* argument, const char* environment);

// The Lernstand the page keeps (lernstand/web_store.cpp): a request of tab-separated
// fields, answered at once; the answer is the caller's to free.
char* wobbel_lernstand(const char* request);
}
