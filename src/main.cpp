#include "core/startup.h"
#include "platform/widgets/application.h"
#include "ui/operations.h"

int main() {
    corvel::platform::Platform platform;
    return corvel::runApplication(corvel::standardOperations());
}
