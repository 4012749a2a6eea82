/*
 * ferro.h - the public interface of the Ferro 2D game library.
 *
 * Every operation is a plain function over integers (handles, flags,
 * colours, coordinates). Success is 0 or a handle; failure is -1, except
 * for file opening, which returns 0 on failure. Every operation takes the
 * library's one global lock for its whole duration, so any thread may call.
 *
 * Text arguments are Shift-JIS (CP932) byte strings.
 *
 * Usable from C (C99 or later) and C++.
 */
#ifndef FERRO_H
#define FERRO_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define FERRO_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define FERRO_PRINTF(fmt, args)
#endif

/* Draw-target pseudo-handles. */
#define FERRO_SCREEN_BACK (-2)
#define FERRO_SCREEN_FRONT (-4)

/*---------------------------------------------------------------------------
 * Lifecycle, messages, time and random numbers
 *---------------------------------------------------------------------------*/

/* Starts the library: log file, window, input, sound, screen. 0 or -1. */
int InitLibrary(void);
/* Releases every handle, the devices and the window. Always 0. */
int EndLibrary(void);
/* Pumps window messages and runs the library's service work (sound
 * streaming). 0 normally; -1 once the window was closed. */
int ProcessMessage(void);
/* Sleeps ms milliseconds while pumping messages; returns early when the
 * end is requested. 0. */
int WaitMilliseconds(int ms);
/* Milliseconds of a monotonic clock, 32-bit, wrapping. The argument is
 * ignored. */
int GetMillisecondCount(int unused);
/* Microseconds of a monotonic clock; use_cpu_counter picks the CPU's
 * time-stamp counter when there is one. */
uint64_t GetMicrosecondCount(int use_cpu_counter);
/* Sleeps ms milliseconds without pumping messages (a frame's pacing, a
 * loading thread's pause); below 0 counts as 0. 0. Takes no lock. */
int SleepMilliseconds(int ms);
/* The wall clock: milliseconds since 1970-01-01 00:00 UTC. Takes no lock. */
int64_t GetUtcMilliseconds(void);
/* A random integer in [0, n] from the library's Mersenne Twister. */
int RandomUpTo(int n);
/* Reseeds the library's generator. 0. */
int SeedRandom(int seed);

/* An error the library cannot go on after (a device or a table it cannot
 * live without) writes its message to the log, shuts the library down and
 * then calls this handler with the message (Shift-JIS), from the thread
 * that met the error. The default (and NULL) ends the process with exit
 * code -1; a handler that returns ends it the same way, so a handler is for
 * saving what the program must keep or telling the player before that.
 * 0. Takes no lock. */
typedef void (*FerroFatalErrorHandler)(const char *message);
int SetFatalErrorHandler(FerroFatalErrorHandler handler);

/* Settings that may be made before InitLibrary. */
int ChangeWindowMode(int windowed);
int SetWindowTitle(const char *title);
/* Whether FlipScreen shows the frame in step with the display's vertical
 * blank (1, the default: never torn, and a 60 Hz display shows each frame
 * once) or at once (0). Takes effect when the window opens. 0. */
int SetWaitVSync(int flag);
/* How the screen is scaled to the window or display, keeping its shape:
 * 0 (the default) in whole-number steps where one fits, 1 as large as
 * fits. Takes effect when the window opens. 0, or -1 for another mode. */
int SetDisplayScaling(int mode);
int SetLogOutputFlag(int flag);
int IncreaseLogIndent(void);
int DecreaseLogIndent(void);

/* Adds text to the on-screen log drawn over the screen at every flip. 0. */
int PrintScreenLog(const char *format, ...) FERRO_PRINTF(1, 2);



/*---------------------------------------------------------------------------
 * Files
 *---------------------------------------------------------------------------*/

/* Opens a file for reading. When a folder on the path has an archive beside
 * it ("<folder>.FRA", e.g. dat.FRA for dat/csv/x.csv) the file is read from
 * the archive, and only from there; otherwise from disk. Names in archives
 * match regardless of ASCII case. async: read on a worker thread. A file
 * value, or 0 on failure. */
int OpenReadFile(const char *path, int async);
/* Closes a file value; 0, or -1 when it names no open file. */
int CloseReadFile(int file);
/* The next byte (0..255), or -1 at the end of the file. */
int ReadFileChar(int file);


/*---------------------------------------------------------------------------
 * Input
 *---------------------------------------------------------------------------*/

/* Fills 256 bytes: buffer[code] = 1 when the key with that code is down. 0. */
int GetAllKeyStates(char *buffer);
/* Direction and button bits of a pad (1..8), the keyboard (0x1000) or both
 * merged (0x1000 | pad). */
int GetPadButtons(int selector);



/*---------------------------------------------------------------------------
 * Graphs (pictures)
 *---------------------------------------------------------------------------*/

/* Loads an image file into a new graph; -1 on failure. */
int LoadGraphFile(const char *file_name, int plain_flag);
/* Deletes a graph; 0 or -1. */
int ReleaseGraph(int handle, int log_flag);
/* Loads an image file and cuts it into `total` graphs of cell_width x
 * cell_height, row by row over columns x rows cells, written to handles.
 * 0 or -1. */
int LoadDividedGraphFile(const char *file_name, int total, int columns, int rows, int cell_width,
                         int cell_height, int *handles, int plain_flag);
/* Makes an empty graph, filled later with CaptureScreenToGraph. */
int CreateDrawableGraph(int width, int height, int plain_flag);
/* A graph showing a rectangle of another one (sharing its pixels); the
 * rectangle is cut at the source's edges. -1 on failure. */
int DeriveGraph(int src_x, int src_y, int width, int height, int source);
/* Copies the rectangle (x1, y1)-(x2, y2) of the draw screen into a graph of
 * exactly that size. 0 or -1. */
int CaptureScreenToGraph(int x1, int y1, int x2, int y2, int handle, int flag);
/* The colour key for transparent drawing (default black). 0. */
int SetTransparentColor(int r, int g, int b);
/* Size of a graph, or of the screen for FERRO_SCREEN_BACK/FRONT. 0 or -1. */
int GetGraphSize(int handle, int *width, int *height);



/*---------------------------------------------------------------------------
 * Screen
 *---------------------------------------------------------------------------*/

/* Sets the screen size, colour depth (8, 16 or 32) and refresh rate; -1
 * keeps a value. 0, -1, or -2 when it fell back to 640 x 480 x 16. */
int SetScreenMode(int width, int height, int color_bits, int refresh_rate);
/* Clears the current draw target. 0 or -1. */
int EraseDrawScreen(void);
/* Shows the back screen. 0 or -1. */
int FlipScreen(void);
/* Saves the whole current draw target as a 24-bit RGB PNG file. 0 or -1. */
int SaveDrawScreenPng(const char *path);



/*---------------------------------------------------------------------------
 * Drawing and blending
 *---------------------------------------------------------------------------*/

/* Selects where drawing goes: FERRO_SCREEN_BACK, FERRO_SCREEN_FRONT or a
 * drawable graph. 0 or -1. */
int SetDrawTarget(int target);
/* Draws a graph with its top-left at (x, y); transparent_flag enables the
 * colour key and alpha. 0 or -1. */
int DrawGraphAt(int x, int y, int handle, int transparent_flag);
/* Draws the graph stretched into x1 <= x < x2, y1 <= y < y2; x2 < x1
 * mirrors it left-right, y2 < y1 upside down. 0 or -1. */
int DrawGraphStretched(int x1, int y1, int x2, int y2, int handle, int transparent_flag);
/* Draws the graph scaled and turned by angle (radians, clockwise on screen)
 * about its centre placed at (cx, cy); turn_flag mirrors it left-right.
 * 0 or -1. */
int DrawGraphRotated(int cx, int cy, double scale, double angle, int handle, int transparent_flag, int turn_flag);
int DrawGraphRotatedF(float cx, float cy, double scale, double angle, int handle, int transparent_flag,
                      int turn_flag);
/* Fills (fill_flag 1) or outlines (0) x1 <= x < x2, y1 <= y < y2 with a
 * colour from MakeColor. 0 or -1. */
int DrawRectangle(int x1, int y1, int x2, int y2, int colour, int fill_flag);
/* Blend mode for later draws: 0 none, 1 alpha, 2 add, 3 subtract,
 * 4 multiply; param 0-255 (clamped). 0. */
int SetBlendMode(int mode, int param);
/* Multiplies the colours of later graph draws by r, g, b / 255 (each
 * clamped to 0-255). 0. */
int SetDrawBrightness(int r, int g, int b);
/* 0 nearest, 1 bilinear (software drawing always samples the nearest
 * pixel). 0. */
int SetSamplingMode(int mode);
/* Limits drawing to x1 <= x < x2, y1 <= y < y2 of the draw target (swapped
 * into order, clamped to the target); an empty area draws nothing until
 * the next one is set. 0. */
int SetDrawClipArea(int x1, int y1, int x2, int y2);
/* The colour value of (r, g, b) for the current screen format. */
int MakeColor(int r, int g, int b);
/* Threads that draw on the back screen, 1 to 64 (1: every draw is done at
 * once by the calling thread); 0 the default: FERRO_DRAW_THREADS, else the
 * processors, at most 8. The pixels are the same with any count. May be
 * called before InitLibrary. 0, or -1 outside 0-64. */
int SetDrawThreads(int count);



/*---------------------------------------------------------------------------
 * Fonts and text
 *---------------------------------------------------------------------------*/

/* Makes a font: face name ("" or NULL: the library's Gothic), size in
 * pixels, thickness (weight / 100), font type (bit 0 edge, bit 1
 * anti-aliased), character set (0 default, 1 Shift-JIS, 2 Hangul), edge
 * size in pixels (above 1 forces the edge bit), italic flag; -1 for any of
 * them takes its default (16, 6, 0, Shift-JIS, 1). handle_slot and
 * check_number are -1 (given only when fonts are rebuilt). Font handle or
 * -1; at most 40 fonts exist at once. */
int CreateFontToHandle(const char *font_name, int size, int thickness, int font_type, int char_set,
                       int edge_size, int italic, int handle_slot, int check_number);
/* Deletes a font. 0 or -1. */
int DeleteFontToHandle(int font_handle);
/* Draws Shift-JIS text with the default font (16 pixels, no edge) at
 * (x, y), in a colour from MakeColor. edge_color is kept for fonts with an
 * edge; the default font has none, so it changes nothing. 0 or -1. */
int DrawText(int x, int y, const char *string, int color, int edge_color);
/* printf into a 1024-byte buffer (longer text is cut), then DrawText with
 * a black edge. */
int DrawTextFormat(int x, int y, int color, const char *format, ...) FERRO_PRINTF(4, 5);
/* The same with a font handle; edges are black. 0 or -1. */
int DrawTextFormatWithFont(int x, int y, int color, int font_handle, const char *format, ...)
    FERRO_PRINTF(5, 6);
/* Width in pixels of the formatted text in a font; -1 for a bad handle. */
int GetTextWidthFormatWithFont(int font_handle, const char *format, ...) FERRO_PRINTF(2, 3);



/*---------------------------------------------------------------------------
 * Sound
 *---------------------------------------------------------------------------*/

/* Loads a WAVE, Ogg Vorbis or MP3 file into a new sound handle; -1 on
 * failure. Load type 0 decodes it whole into buffer_count playback buffers
 * (at most 10) so the sound can overlap itself; types 1-3 stream it while it
 * plays. A stream sound may play through the ring of union_handle (a stream
 * sound of the same format) instead of one of its own; -1 for none. */
int LoadSoundFile(const char *file_name, int buffer_count, int union_handle);
/* Stops and deletes a sound. 0 or -1. */
int ReleaseSound(int handle);
/* Plays a sound: play_type 0 waits for the end, 1 plays in the background,
 * 3 loops; top_flag 1 starts from the beginning. 0 or -1. */
int PlaySoundHandle(int handle, int play_type, int top_flag);
int StopSoundHandle(int handle);
/* 1 while playing, 0 when stopped, -1 for a bad handle. */
int IsSoundPlaying(int handle);
/* Volume 0 (silent) to 255 (full), on a logarithmic scale. 0 or -1. */
int SetSoundVolume(int volume, int handle);
/* Play position in milliseconds. */
int SetSoundPositionMs(int ms, int handle);
int GetSoundPositionMs(int handle);
/* Makes a sound loop back to ms (a plain sound becomes a stream sound under
 * the same handle). -1 when ms is past the end. */
int SetSoundLoopPointMs(int ms, int handle);
/* How the following loads keep their data: 0 decoded whole, 1 and 2 the file
 * held in memory and decoded while playing, 3 decoded from the open file.
 * -1 (and no change) outside 0-3. */
int SetSoundLoadType(int type);



#ifdef __cplusplus
}
#endif

#endif /* FERRO_H */
