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
/* A random integer in [0, n] from the library's Mersenne Twister. */
int RandomUpTo(int n);
/* Reseeds the library's generator. 0. */
int SeedRandom(int seed);

/* Settings that may be made before InitLibrary. */
int ChangeWindowMode(int windowed);
int SetWindowTitle(const char *title);
int SetLogOutputFlag(int flag);
int IncreaseLogIndent(void);
int DecreaseLogIndent(void);

/* Adds text to the on-screen log drawn over the screen at every flip. 0. */
int PrintScreenLog(const char *format, ...) FERRO_PRINTF(1, 2);



/*---------------------------------------------------------------------------
 * Files
 *---------------------------------------------------------------------------*/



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



/*---------------------------------------------------------------------------
 * Screen
 *---------------------------------------------------------------------------*/



/*---------------------------------------------------------------------------
 * Drawing and blending
 *---------------------------------------------------------------------------*/



/*---------------------------------------------------------------------------
 * Fonts and text
 *---------------------------------------------------------------------------*/



/*---------------------------------------------------------------------------
 * Sound
 *---------------------------------------------------------------------------*/



#ifdef __cplusplus
}
#endif

#endif /* FERRO_H */
