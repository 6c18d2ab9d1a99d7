// qemu-count.cpp: a qemu user-mode plugin that counts the guest instructions run between
// the scene driver's marker calls, for scripts/bench-instructions on any architecture.
//
//     qemu-aarch64 -plugin build-bench/qemu-count.so,out=FILE build-bench-arm64/bench/grittle-scene pour
//
// Every translated block adds its instruction count to a running total as it runs (an
// inline add, which keeps the emulation fast). The blocks that start the marker functions
// grittle_count_on and grittle_count_off instead take a snapshot of that total, and the
// instructions between an on and the next off are summed. At exit the sum is written to
// FILE as "instructions N". The markers' own few instructions are not counted; the scene
// driver runs on one thread, so the plain adds are exact.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>

extern "C" {
#include <qemu-plugin.h>
}

extern "C" {
QEMU_PLUGIN_EXPORT int qemu_plugin_version = QEMU_PLUGIN_VERSION;
}

namespace {

struct count_state {
    std::uint64_t total;      // every instruction run so far, markers aside
    std::uint64_t on_at;      // the total at the last grittle_count_on
    std::uint64_t counted;    // the sum over every on ... off span
    bool on;
    std::uint32_t spans;      // completed on ... off spans
    char out[512];            // where the sum goes; empty: standard error
};

count_state count;

enum marker_kind : std::uintptr_t { MARKER_ON = 1, MARKER_OFF = 2 };

// A page boundary of every guest counted here falls on a multiple of this (a smaller
// figure only sends more blocks down the exact path below), and the longest instruction
// of any of them (x86's 15 bytes): the reach within which an instruction may cross into
// the next page.
constexpr std::uint64_t PAGE_SIZE_MIN = 1024;
constexpr std::uint64_t INSTRUCTION_SIZE_MAX = 15;

constexpr const char *MARKER_ON_NAME = "grittle_count_on";
constexpr const char *MARKER_OFF_NAME = "grittle_count_off";

void count_marker_run(unsigned int, void *userdata)
{
    const auto kind = static_cast<marker_kind>(reinterpret_cast<std::uintptr_t>(userdata));
    if (kind == MARKER_ON) {
        count.on_at = count.total;
        count.on = true;
    } else if (count.on) {
        count.counted += count.total - count.on_at;
        count.on = false;
        ++count.spans;
    }
}

void count_block_translate(qemu_plugin_id_t, struct qemu_plugin_tb *tb)
{
    const std::size_t instructions = qemu_plugin_tb_n_insns(tb);
    if (instructions == 0) {
        return;
    }
    // A marker is only ever called, so its first instruction starts a block.
    const char *const symbol = qemu_plugin_insn_symbol(qemu_plugin_tb_get_insn(tb, 0));
    if (symbol != nullptr && std::strcmp(symbol, MARKER_ON_NAME) == 0) {
        qemu_plugin_register_vcpu_tb_exec_cb(tb, count_marker_run, QEMU_PLUGIN_CB_NO_REGS,
                                             reinterpret_cast<void *>(MARKER_ON));
        return;
    }
    if (symbol != nullptr && std::strcmp(symbol, MARKER_OFF_NAME) == 0) {
        qemu_plugin_register_vcpu_tb_exec_cb(tb, count_marker_run, QEMU_PLUGIN_CB_NO_REGS,
                                             reinterpret_cast<void *>(MARKER_OFF));
        return;
    }
    // qemu 7.2 keeps in a block's list an instruction that it began to decode and then
    // left for the next block, because the instruction crosses into the next page: that
    // instruction runs, and is counted, in the next block, and would be counted twice.
    // Such an instruction can only be the block's last, starting within the longest
    // instruction's reach of a page's end. So where the last one could be one, it is
    // counted by an inline add of its own: an instruction that was left out has no code
    // in the block, and its add never runs. (Without this, x86-64's count of pour was
    // 0.11 % above callgrind's, all of it one 7-byte instruction across a page.)
    std::size_t block_instructions = instructions;
    struct qemu_plugin_insn *const last = qemu_plugin_tb_get_insn(tb, instructions - 1);
    const std::uint64_t last_offset = qemu_plugin_insn_vaddr(last) % PAGE_SIZE_MIN;
    if (instructions > 1 && last_offset + INSTRUCTION_SIZE_MAX > PAGE_SIZE_MIN) {
        --block_instructions;
        qemu_plugin_register_vcpu_insn_exec_inline(last, QEMU_PLUGIN_INLINE_ADD_U64, &count.total, 1);
    }
    qemu_plugin_register_vcpu_tb_exec_inline(tb, QEMU_PLUGIN_INLINE_ADD_U64, &count.total, block_instructions);
}

void count_exit_run(qemu_plugin_id_t, void *)
{
    FILE *const out = count.out[0] != '\0' ? std::fopen(count.out, "w") : stderr;
    if (out == nullptr) {
        std::fprintf(stderr, "qemu-count: cannot write %s\n", count.out);
        return;
    }
    std::fprintf(out, "instructions %" PRIu64 " spans %" PRIu32 "\n", count.counted, count.spans);
    if (out != stderr) {
        std::fclose(out);
    }
}

}  // namespace

extern "C" QEMU_PLUGIN_EXPORT int qemu_plugin_install(qemu_plugin_id_t id, const qemu_info_t *, int argc,
                                                      char **argv)
{
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "out=", 4) == 0 && std::strlen(argv[i] + 4) < sizeof count.out) {
            std::strcpy(count.out, argv[i] + 4);
        } else {
            std::fprintf(stderr, "qemu-count: unknown or too long argument %s (out=FILE)\n", argv[i]);
            return -1;
        }
    }
    qemu_plugin_register_vcpu_tb_trans_cb(id, count_block_translate);
    qemu_plugin_register_atexit_cb(id, count_exit_run, nullptr);
    return 0;
}
