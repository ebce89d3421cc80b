// Feeds arbitrary bytes to the signature check as the "_Signature.plist" of a small fixed package.
// The verifier holds the public halves of a key pair made once for the seeds (the private halves were
// thrown away), so the seeds reach a verified answer and mutations of them reach every refusal. The
// answer must be one of the three states, with a version only when verified.

#include "Kes/extensions/KesPackage.h"
#include "Kes/extensions/KesPackageVerifier.h"
#include "Platform/syslog/SystemLog.h"

#include "tests/fuzz/FuzzRequire.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// The seeds' keys: a raw Ed25519 key (version 2) and a PKCS#1 RSAPublicKey DER (version 1), as hex.
constexpr char PublicKeyV1Hex[] =
    "30818902818100cd6c123617bbbb0d599265500708ffb69abfd42ebb845462157f8c09849b24bad0dcad401ee6682d7a"
    "9164365bb65f9410f9e2ded6605a743650dd683a669d7b2f346d6cd2c1a6fb5f2e9fef5c4c6132bd53460e33f5d8bd26"
    "37d935214c99258bff2d69cab5619310164074f6bc9497f607f0451db7d7eba5bc351dd7b4c2330203010001";
constexpr char PublicKeyV2Hex[] = "62220311c2c79afdd3c2aed23c24fce27619c901655226c259d869659aeab988";

/// Every refused input logs; the fuzzer would spend its time writing to the system log.
class DiscardingLog final : public platform::SystemLog {
public:
    void write(const QString &) override {}
};

KesPackage contentPackage()
{
    KesPackage package;
    require(package.addEntryWithPath(QStringLiteral("Config.json"), "{}", false));
    require(package.addEntryWithPath(QStringLiteral("bin/run.sh"), "#!/bin/sh\n", true));
    require(package.addEntryWithPath(QStringLiteral("lib/a.js"), "a", false));
    return package;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    platform::SystemLog::setShared(std::make_shared<DiscardingLog>());
    KesPackageVerifier::setUpKeys({{QStringLiteral("PublicKeyV1"), QByteArray::fromHex(PublicKeyV1Hex)},
                                   {QStringLiteral("PublicKeyV2"), QByteArray::fromHex(PublicKeyV2Hex)}});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const KesPackage content = contentPackage();
    KesPackage package = content;
    const QByteArray signature(reinterpret_cast<const char *>(data), qsizetype(size));
    if (!package.addEntryWithPath(KesPackageVerifier::SignatureFileName, signature, false)) {
        return 0; // larger than a package file may be
    }
    for (const QString &name : {QStringLiteral("Demo.kestrixext"), QString()}) {
        const KesPackageSignatureResultPtr result =
            KesPackageVerifier::signatureResultForPackage(package, name);
        require(result != nullptr);
        switch (result->state()) {
        case KesPackageSignatureState::Verified:
            require(result->sigId() == 1 || result->sigId() == 2);
            require(result->sigId() == 2 || !name.isEmpty());
            break;
        case KesPackageSignatureState::Invalid:
            require(result->sigId() == 0 && !result->sigData());
            break;
        case KesPackageSignatureState::Unsigned:
            std::abort(); // the package holds a signature file
        }
    }
    return 0;
}
