// Programs and kits reach the outside only through pc::Machine: their files
// are DOS files, their time is the machine's clock, their screen is video
// memory. This header is read first by every source of a program or a kit
// (the build puts it in front), and turns a call past the machine into a
// compile error: the host's files and environment, its clocks and sleeps,
// processes, SDL and X.
#pragma once

// The standard headers that declare or use the names below come first, so
// that a later include of them (directly or from another standard header)
// finds them already read.
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#ifdef _WIN32
#include <io.h>  // declares open(), which the macro below would rename
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iosfwd>
#include <thread>

#ifdef popen
#undef popen  // mingw-w64 names _popen so
#endif
#pragma GCC poison fopen freopen fdopen tmpfile popen system
#pragma GCC poison getenv secure_getenv setenv unsetenv putenv
#pragma GCC poison steady_clock system_clock high_resolution_clock file_clock
#pragma GCC poison sleep_for sleep_until sleep usleep nanosleep
#pragma GCC poison clock_gettime gettimeofday localtime localtime_r gmtime
#pragma GCC poison ifstream ofstream fstream filesystem opendir mkdir
#pragma GCC poison SDL_Init SDL_CreateWindow SDL_PollEvent SDL_WaitEvent SDL_GetTicks SDL_Delay
#pragma GCC poison XOpenDisplay XCreateWindow XNextEvent XSendEvent XFlush
#pragma GCC poison openat creat fork vfork execv execve execvp execl execlp dlopen socket _wfopen
// time() and open() cannot be poisoned without the word (a variable may be
// called so): only their calls are caught.
#define time(...) host_time_is_not_for_programs(__VA_ARGS__)
#define open(...) host_files_are_not_for_programs(__VA_ARGS__)
