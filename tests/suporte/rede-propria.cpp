// Runs a test in a network namespace of its own with only the loopback up, so that the
// fixed ports it needs (the command port's default 5088, the demo's) are its own while
// other tests run. Without root, a user namespace that maps the user to itself comes
// with it: the test keeps its user and no privilege.
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

bool escrever(const char* arquivo, const std::string& texto)
{
    const int f = open(arquivo, O_WRONLY);
    const bool ok = f >= 0 && write(f, texto.data(), texto.size()) == ssize_t(texto.size());
    if (f >= 0)
        close(f);
    return ok;
}

bool isolar()
{
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (uid == 0)
        return unshare(CLONE_NEWNET) == 0;
    return unshare(CLONE_NEWUSER | CLONE_NEWNET) == 0 && escrever("/proc/self/setgroups", "deny")
           && escrever("/proc/self/uid_map", std::to_string(uid) + ' ' + std::to_string(uid) + " 1\n")
           && escrever("/proc/self/gid_map", std::to_string(gid) + ' ' + std::to_string(gid) + " 1\n");
}

// A new namespace's loopback is down.
bool ligarLoopback()
{
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    ifreq r{};
    std::strncpy(r.ifr_name, "lo", IFNAMSIZ - 1);
    bool ok = s >= 0 && ioctl(s, SIOCGIFFLAGS, &r) == 0;
    if (ok) {
        r.ifr_flags |= IFF_UP;
        ok = ioctl(s, SIOCSIFFLAGS, &r) == 0;
    }
    if (s >= 0)
        close(s);
    return ok;
}

}

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "uso: rede-propria PROGRAMA [ARGUMENTOS...]\n");
        return 2;
    }
    if (!isolar()) {
        std::perror("rede-propria: namespace de rede");
        return 1;
    }
    if (!ligarLoopback()) {
        std::perror("rede-propria: loopback");
        return 1;
    }
    execv(argv[1], argv + 1);
    std::perror(argv[1]);
    return 127;
}
