#include "processmain.h"
#include "staticqmlplugins.h"
#include "tryit/tryitworld.h"

int main(int argc, char *argv[])
{
    ProcessOptions options;
    // The try-it mode puts Bluetooth on virtual devices and the web services
    // on a local server before the app creates its objects.
    options.beforeAppMain = []() -> std::shared_ptr<void> {
        if (qEnvironmentVariableIntValue("VAXON_SIMULATION") == 0)
            return nullptr;
        return std::make_shared<vaxon::sim::TryItWorld>();
    };
    // A try-it session may start on the main window's developer page list,
    // the only way to some pages; the app itself never shows it.
    if (qEnvironmentVariableIntValue("VAXON_SIMULATION") != 0
        && qEnvironmentVariableIntValue("VAXON_DEVELOPER_PAGES") != 0)
        options.appMain.rootProperties.insert(QStringLiteral("enableDiagPage"), true);
    return processMain(argc, argv, options);
}
