// The script-line splitter and GetCommand: any bytes as a line. GetCommand writes into
// blocks of exactly TextCut bytes, so a field that overran its block is an ASan report.

#include "FuzzInput.h"

#include "core/Dialogue.h"
#include "core/SessionState.h"

#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray line(reinterpret_cast<const char*>(data), qsizetype(size));
    const dialogue::ScriptFields fields = dialogue::splitScriptLine(line);
    for (const auto* field : {&fields.command, &fields.reply}) {
        if (!*field) continue;
        FUZZ_CHECK((*field)->size() <= TextCut - 1);
        FUZZ_CHECK(!(*field)->contains(';'));
        FUZZ_CHECK(!(*field)->contains('\0'));
    }
    if (fields.reply) FUZZ_CHECK(fields.command.has_value());

    // GetCommand reads a C string: the same bytes up to the first NUL.
    const std::unique_ptr<char[]> text(new char[size + 1]);
    std::memcpy(text.get(), data, size);
    text[size] = '\0';
    const std::unique_ptr<char[]> command(new char[TextCut]);
    const std::unique_ptr<char[]> reply(new char[TextCut]);
    std::memset(command.get(), 'c', TextCut);
    std::memset(reply.get(), 'r', TextCut);
    dialogue::GetCommand(text.get(), command.get(), TextCut, reply.get(), TextCut);

    // A field that exists is written with its NUL; a block of one that does not keeps
    // what it held.
    auto agrees = [](const std::optional<QByteArray>& field, const char* block, char kept) {
        if (field) return std::strlen(block) == size_t(field->size()) && std::memcmp(block, field->constData(), size_t(field->size())) == 0;
        for (int i = 0; i < TextCut; ++i)
            if (block[i] != kept) return false;
        return true;
    };
    FUZZ_CHECK(agrees(fields.command, command.get(), 'c'));
    FUZZ_CHECK(agrees(fields.reply, reply.get(), 'r'));
    return 0;
}
