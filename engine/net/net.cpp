// The network layer is present but inert: no world process opens a socket,
// so every call fails or does nothing.
#include "vx/api.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

extern "C" {
// Null for any type, so a caller that tests the result stops here; the calls below that take a
// socket do not read it.
net_sock_t* net_sock_alloc(int type) { return nullptr; }
// Accepts the null that net_sock_alloc returns, so cleanup code needs no test of its own.
void net_sock_free(net_sock_t* sock) {}
net_iface_t* net_sock_iface(net_sock_t* sock) { return nullptr; }
bool net_sock_connect(net_sock_t* sock, const char* address) { return false; }
bool net_sock_bind(net_sock_t* sock, const char* address) { return false; }
// Zero and not -1: a caller that polls before it reads sees nothing waiting rather than an error.
int net_sock_avail(net_sock_t* sock) { return 0; }
int net_sock_recv(net_sock_t* sock, void* buf, uint32_t size) { return -1; }
// Neither buf nor from is written, so the caller must look at the -1 before it reads them.
int net_sock_recvfrom(net_sock_t* sock, void* buf, uint32_t size, net_saddr_t* from) { return -1; }
int net_sock_sendv(net_sock_t* sock, const net_iovec_t* vec, int count) { return -1; }
int net_sock_sendtov(net_sock_t* sock, const net_iovec_t* vec, int count, const net_saddr_t* to) { return -1; }
void net_sock_close(net_sock_t* sock) {}
net_iface_t* net_iface_alloc(const char* name) { return nullptr; }
void net_iface_free(net_iface_t* iface) {}
bool net_iface_register(net_iface_t* iface) { return false; }
bool net_iface_add(net_iface_t* iface) { return false; }
bool net_iface_del(net_iface_t* iface) { return false; }
net_iface_t* net_iface_create(const char* name) { return nullptr; }
void net_iface_destroy(net_iface_t* iface) {}
int net_iface_ioctl(net_iface_t* iface, int code, void* arg) { return -1; }
bool net_iface_set(net_iface_t* iface, int key, int value) { return false; }
bool net_iface_connect(net_iface_t* iface, const net_saddr_t* to) { return false; }
bool net_iface_bind(net_iface_t* iface, const net_saddr_t* at) { return false; }
int net_iface_send(net_iface_t* iface, const void* data, uint32_t size) { return -1; }
int net_iface_recv(net_iface_t* iface, void* buf, uint32_t size) { return -1; }
// out keeps what the caller had in it; it holds an address only when the result is true.
bool net_iface_get_address(net_iface_t* iface, net_saddr_t* out) { return false; }
net_saddr_t* net_iface_saddr_alloc(net_iface_t* iface) { return nullptr; }
// Pairs with net_iface_saddr_alloc, whose null may be passed straight back.
void net_iface_saddr_free(net_saddr_t* addr) {}
}
