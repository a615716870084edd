// Interceptors of ours inside an omniORB program: each request the program
// sends or serves is reported, with its target's interface, to the kernel's
// listener on 127.0.0.1 (port in TW_ORB_LISTENER_PORT, the listener's key,
// which the hello carries, in TW_ORB_LISTENER_KEY), and the program's thread
// waits until the listener answers. Without the variables nothing is
// installed.
#pragma once

void twInstallOrbInterceptors();
