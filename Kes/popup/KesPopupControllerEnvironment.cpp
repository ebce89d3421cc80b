#include "Kes/popup/KesPopupControllerEnvironment.h"

#include "Kes/popup/KesPopupSystemEnvironment.h"

KesPopupControllerEnvironment::~KesPopupControllerEnvironment() = default;

std::shared_ptr<KesPopupControllerEnvironment> KesPopupControllerEnvironment::system()
{
    return std::make_shared<KesPopupSystemEnvironment>();
}
