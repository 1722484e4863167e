#pragma once

// A seccomp filter that answers some system calls with an error of its own, as a kernel
// without them (ENOSYS) or a sandbox (EPERM) does, for the tests of the children the
// program and the plug-in start on such machines.

#include <cstddef>
#include <cstdint>
#include <vector>

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>

namespace SyscallFilter {

// A call answered with error in place of the kernel: always, or only when its first
// argument is firstArgument, and only when its fourth (the options of a wait) has every
// bit of optionsWith and none of optionsWithout; never when its first argument is one of
// unlessFirstArgument; only when its second (the signal sent) is secondArgument, where
// one is given.
struct Refusal
{
    uint32_t call;
    int error;
    int64_t firstArgument = -1;
    uint32_t optionsWith = 0;
    uint32_t optionsWithout = 0;
    std::vector<uint32_t> unlessFirstArgument = {};
    int64_t secondArgument = -1;
};

// Puts the filter in front of the calling thread and of every process it starts from
// now on; false when it cannot be had (another architecture, no seccomp).
inline bool refuse(const std::vector<Refusal> &refusals)
{
#if defined(__x86_64__)
    constexpr uint32_t kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr uint32_t kArch = AUDIT_ARCH_AARCH64;
#else
    (void)refusals;
    return false;
#endif
    std::vector<sock_filter> filter = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    for (const Refusal &refusal : refusals) {
        // Each test that does not hold jumps past the refusal's last instruction, its
        // return: the jumps are set once the block's length is known.
        std::vector<sock_filter> block;
        std::vector<size_t> skips, skipsWhenEqual;
        auto test = [&](uint32_t offset, uint32_t mask, uint32_t value) {
            // The argument's low word, where a little-endian machine keeps it.
            block.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offset));
            if (mask != 0xffffffffU)
                block.push_back(BPF_STMT(BPF_ALU | BPF_AND | BPF_K, mask));
            skips.push_back(block.size());
            block.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, value, 0, 0));
        };
        test(offsetof(seccomp_data, nr), 0xffffffffU, refusal.call);
        if (refusal.firstArgument >= 0)
            test(offsetof(seccomp_data, args[0]), 0xffffffffU, uint32_t(refusal.firstArgument));
        if (refusal.secondArgument >= 0)
            test(offsetof(seccomp_data, args[1]), 0xffffffffU, uint32_t(refusal.secondArgument));
        if (refusal.optionsWith)
            test(offsetof(seccomp_data, args[3]), refusal.optionsWith, refusal.optionsWith);
        if (refusal.optionsWithout)
            test(offsetof(seccomp_data, args[3]), refusal.optionsWithout, 0);
        for (const uint32_t spared : refusal.unlessFirstArgument) {
            block.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])));
            skipsWhenEqual.push_back(block.size());
            block.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, spared, 0, 0));
        }
        block.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (uint32_t(refusal.error) & SECCOMP_RET_DATA)));
        for (const size_t at : skips)
            block[at].jf = uint8_t(block.size() - at - 1);
        for (const size_t at : skipsWhenEqual)
            block[at].jt = uint8_t(block.size() - at - 1);
        filter.insert(filter.end(), block.begin(), block.end());
    }
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    const sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

} // namespace SyscallFilter
