// Interceptors of ours inside an omniORB program: each request the program
// sends or serves is reported to the kernel's listener on 127.0.0.1 (port in
// TW_ORB_LISTENER_PORT), and the program's thread waits until the listener
// answers. Without the variable nothing is installed.
#pragma once

void twInstallOrbInterceptors();
