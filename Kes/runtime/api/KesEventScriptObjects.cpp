#include "Kes/runtime/api/KesEventScriptObjects.h"

#include "Kes/capture/KesEvent.h"
#include "Kes/runtime/KesJSFunctionExecutor.h"
#include "Kes/runtime/KesExtensionUtils.h"
#include "Kes/runtime/KesJSRef.h"
#include "Kes/runtime/KesJSRuntime.h"
#include "Kes/runtime/api/KesExtensionPasteboard.h"
#include "Kes/runtime/api/KesContextWrapper.h"
#include "Kes/runtime/api/KesMethodsWrapper.h"
#include "Kes/runtime/api/KesScriptLookups.h"
#include "Kes/runtime/api/KesSelectionWrapper.h"

void KesEventScriptObjects::install()
{
    KesEvent::setScriptObjectsMaker([](const KesEventPtr &event) { attach(event); });
    // The one script global that lives above the runtime: every context gets it from now on.
    KesJSRuntime::setPasteboardInstaller(&KesExtensionPasteboard::extend);
    KesJSFunctionExecutor::setOptionsValueBuilder(&KesMethodsWrapper::optionsValueWithSnapshot);
    KesExtensionUtils::setLookups(std::make_shared<KesScriptLookups>());
}

void KesEventScriptObjects::uninstall()
{
    KesEvent::setScriptObjectsMaker(nullptr);
    KesJSFunctionExecutor::setOptionsValueBuilder(nullptr);
    KesExtensionUtils::setLookups(nullptr);
}

void KesEventScriptObjects::attach(const std::shared_ptr<KesEvent> &event)
{
    if (!event)
        return;
    event->setSelection(KesJSRef::refWithNativeObject(std::make_shared<KesSelectionWrapper>(event),
                                                      KesSelectionWrapper::nativeClass()));
    event->setContext(KesJSRef::refWithNativeObject(std::make_shared<KesContextWrapper>(event),
                                                    KesContextWrapper::nativeClass()));
    event->setMethods(KesJSRef::refWithNativeObject(std::make_shared<KesMethodsWrapper>(event),
                                                    KesMethodsWrapper::nativeClass()));
}
