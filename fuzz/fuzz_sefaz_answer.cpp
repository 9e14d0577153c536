// The manager's SEFAZ registration answer (retConsCad, or the manager's own error report) read into the
// answer record as the consult reads it, every registration of a several-registration answer in turn.

#include "sefaz/core/sefaz_answer.h"
#include "sefaz/core/sefaz_consult.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString xml = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    routing::TXMLCadastro answer;
    (void)routing::readSefazAnswer(xml, answer);
    for (const QString& registration : routing::sefazRegistrations(xml))
        routing::readSefazRegistration(registration, answer);
    return 0;
}
