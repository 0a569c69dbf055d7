import QtQuick
import QtTest
import brain 1.0 as Brain

// The recovery page creates its own controller.
TestCase {
    name: "RecoveryController"

    Brain.XJ3RecoveryController {
        id: controller
    }

    function test_createdIdle() {
        compare(controller.statusString, "Starting Update")
        compare(controller.updateState, Brain.XJ3RecoveryController.Nothing)
        compare(controller.progress, 0)
        verify(controller.updater !== null)
        verify(controller.channelsModel !== null)
        verify(controller.bootloaderChannels !== null)
    }

    function test_bootloaderStageCannotBeTurnedOff() {
        controller.bootloaderUpdate = false
        compare(controller.bootloaderUpdate, true)
    }
}
