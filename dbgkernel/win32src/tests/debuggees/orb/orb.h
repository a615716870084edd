/* A small ORB runtime of ours for the native ORB tests: one request kind
 * (an operation with two numbers, answered with a number) between a client
 * and a server over a loopback connection. While the debugger has set the
 * runtime's load flag, each request event is reported to the debugger's
 * listener (named by the debug interface's object reference) and then to
 * the debug interface's notify entry. */
#ifndef TW_ORB_H
#define TW_ORB_H

/* Listens on 127.0.0.1 and writes the port to portFile; the socket or -1. */
int orb_serve_open(const char* portFile);
/* Serves one request with servant; 0 on success. */
int orb_serve_one(int listener, int (*servant)(int a, int b));
/* Calls op on the server whose port is in portFile; 0 on success. */
int orb_invoke(const char* portFile, const char* op, int a, int b, int* result);

#endif
