#pragma once

// Config-declared URL templates ("URL", with "Clean Query" and "Spaces As Plus"): the selection fills
// "{kestrix text}" or "***" (escaped as a query value) and the option placeholders, and the result opens
// through the script API. Only web and mail addresses open (allowedSchemes): a template or an option that
// makes a "file:" or any other address from the selection is refused before anything opens.

#include "Kes/actions/services/KesService.h"

#include <QStringList>

class KesURLService : public KesService {
public:
    static std::shared_ptr<KesService> make(const QVariantMap &dictionary,
                                            const std::optional<QVariantMap> &fallback,
                                            const std::shared_ptr<const KesExtension> &extension,
                                            KesErrorPtr *error);

    bool isPlainService() const override { return false; }
    bool background() const override { return true; }
    void performWithInput(const QVariantMap &input, const QVariantMap &options,
                          const std::shared_ptr<KesEvent> &event, const KesCancellationTokenPtr &stopToken,
                          Completion completion) override;

    const QString &urlString() const { return m_urlString; }
    bool cleanWhitespace() const { return m_cleanWhitespace; }
    bool spacesAsPlus() const { return m_spacesAsPlus; }

    /// "http", "https", "mailto".
    static const QStringList &allowedSchemes();
    /// The address the template gives for the query and option values, as the script API fills it.
    static QString filledTemplate(const QString &urlTemplate, const QString &query, bool clean, bool plus,
                                  const QVariantMap &options);

private:
    QString m_urlString;
    bool m_cleanWhitespace = false;
    bool m_spacesAsPlus = false;
};
