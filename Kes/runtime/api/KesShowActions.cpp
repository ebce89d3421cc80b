/*
 * Shows script content as a one-line transient action or as large text, unless a copy or paste
 * alternate replaces showing. The alternates are decided first, then the plain text is required,
 * then the optional clipboard copy is made, and last the style picks the delegate call. An action
 * that is pressed later carries its own copies of the text, wrapper and frame, because showContent
 * has returned by then.
 */
#include "Kes/runtime/api/KesShowActions.h"

#include "Kes/capture/KesEvent.h"
#include "Kes/runtime/KesJSRuntime.h"
#include "Kes/runtime/KesRuntimeCurrent.h"
#include "Kes/runtime/KesRuntimeFrame.h"
#include "Kes/runtime/KesRuntimeInvocationState.h"
#include "Kes/runtime/api/KesClipboardActions.h"
#include "Kes/runtime/api/KesContextWrapper.h"
#include "Kes/runtime/api/KesMethodsDelegate.h"
#include "Kes/runtime/api/KesMethodsWrapper.h"
#include "Kes/shell/core/KesConstants.h"
#include "XVKit/XVDefaults.h"

#include <QRegularExpression>

namespace {
const QString kCopyOnShowKey = QStringLiteral("CopyOnShow");

// Without a current host the line is dropped.
void logToHost(const QString &line)
{
    if (const KesRuntimeHostPtr host = KesCurrentRuntimeHost())
        host->logMessage(line);
}
} // namespace

QString KesShowActions::squashString(const QString &text)
{
    return squashString(text, KesConstants::integerNamed(QStringLiteral("PreviewLength")));
}

QString KesShowActions::squashString(const QString &text, qint64 previewLength)
{
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    QString line = text.trimmed();
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    line.replace(spaces, QStringLiteral(" "));
    // A negative length counts as 0, so any text that is not blank becomes the ellipsis alone.
    const qsizetype limit = qMax<qint64>(previewLength, 0);
    if (line.size() <= limit)
        return line;
    // The ellipsis comes on top of the limit: with 5, "hello  world" is first squashed to "hello
    // world" and then cut to "hello…", six characters.
    return line.left(limit) + QStringLiteral("\u2026");
}

void KesShowActions::showContent(const KesMethodsWrapper &methods, const QVariantMap &content,
                                 const QVariantMap &options)
{
    // Both alternates come before the plain text test, so content without plain text can still be
    // copied or pasted. Copy wins when both apply.
    if (KesMethodsWrapper::alternateActionCopy()) {
        methods.copyItems(content, QVariantMap());
        return;
    }
    if (KesMethodsWrapper::alternateActionPaste()) {
        methods.pasteItems(content, QVariantMap());
        return;
    }
    const QVariant plain = content.value(KesEvent::plainTextType());
    if (plain.typeId() != QMetaType::QString || plain.toString().isEmpty()) {
        logToHost(QStringLiteral("No plain text to show"));
        return;
    }
    const QString text = plain.toString();
    // Copies the whole content, not just the plain text, and does so before the style is looked
    // at, so it also happens when nothing can be shown.
    if (XVDefaults::defaults().boolForKey(kCopyOnShowKey))
        KesClipboardActions::copyToClipboard(content, false);

    const QVariant styleOption = options.value(QStringLiteral("style"));
    const QString style =
        styleOption.typeId() == QMetaType::QString ? styleOption.toString() : QStringLiteral("compact");
    const std::shared_ptr<KesMethodsDelegate> delegate = KesMethodsWrapper::delegate();
    // Only the two styles that use the delegate stop here; an unknown style goes on to its own
    // message below, which needs no delegate.
    if (!delegate && (style == QLatin1String("compact") || style == QLatin1String("large"))) {
        // The command-line harness has no windows.
        logToHost(QStringLiteral("No window to show the text in"));
        return;
    }
    if (style == QLatin1String("compact")) {
        // The target's ability to paste is required in each case; the two options and the preview
        // alternate are three ways to ask for it.
        const bool pastable = KesContextWrapper::abilitiesOf(methods.event()).paste &&
                              (KesMethodsWrapper::boolOption(options, QStringLiteral("pastable"), false) ||
                               KesMethodsWrapper::boolOption(options, QStringLiteral("preview"), false) ||
                               KesMethodsWrapper::alternateActionPreview());
        std::function<void()> perform;
        if (pastable) {
            // The frame is captured now because it may no longer be current when the action is
            // pressed.
            perform = [frame = KesJSRuntime::sharedInstance().currentFrame(), methods, text] {
                // The press is a new moment: the keys held now decide the paste's alternates.
                KesRuntimeFramePtr pressFrame = frame;
                // The live keys go into a continuation frame, so the state of the original frame
                // stays as it was. A frame without a state is used unchanged.
                if (frame && frame->state()) {
                    pressFrame = frame->continuationFrameWithDebugName(frame->debugName());
                    pressFrame->setState(frame->state()->stateWithModifierFlags(
                        KesRuntimeInvocationState::liveModifierFlags()));
                }
                KesJSRuntime::sharedInstance().withFrame(pressFrame,
                                                         [&] { methods.pasteText(text, QVariantMap()); });
            };
        }
        const QString title = squashString(text);
        // The comparison also catches short text whose white space was squashed: "a\nb" has the
        // title "a b", so pressing shows the two lines. When the title is the whole text, there is
        // no action to perform.
        if (!perform && title != text.trimmed()) {
            // The bar shows one cut line of a longer text: pressing it shows the whole text, large.
            perform = [weakDelegate = std::weak_ptr<KesMethodsDelegate>(delegate), whole = text.trimmed()] {
                if (const std::shared_ptr<KesMethodsDelegate> d = weakDelegate.lock())
                    d->methodsShowLargeText(whole);
            };
        }
        delegate->methodsPresentTransientAction(title, std::move(perform));
    } else if (style == QLatin1String("large")) {
        delegate->methodsShowLargeText(text.trimmed());
    } else {
        logToHost(QStringLiteral("Unknown style '%1'").arg(style));
    }
}
