import QtQuick
import QtTest
import brain 1.0

TestCase {
    name: "ErrorValue"

    SignalSpy {
        id: errorSpy
        target: foundationErrorSource
        signalName: "errorOccurred"
    }

    function test_errorCodeMatchesEnum_data() {
        return [
            { tag: "PairingError", code: 13, key: VaxonErrorCodes.PairingError },
            { tag: "StaleBond", code: 17, key: VaxonErrorCodes.StaleBond },
            { tag: "NoRingFound", code: 1, key: VaxonErrorCodes.NoRingFound },
        ]
    }

    function test_errorCodeMatchesEnum(data) {
        foundationErrorSource.fail(data.code, "Pairing refused", "bond lost")
        const error = foundationErrorSource.lastError
        compare(error.errorCode, data.key)
        verify(error.errorCode !== VaxonErrorCodes.NoError)
        compare(error.text, "Pairing refused")
        compare(error.detail, "bond lost")
        verify(error.fileName.endsWith("errorsource.h"))
        verify(error.lineNumber > 0)
        verify(error.functionName.indexOf("fail") >= 0)
        verify(error.atTime instanceof Date)
        verify(error.toString().startsWith("Error(Pairing refused: "))
    }

    function test_errorArrivesThroughSignal() {
        errorSpy.clear()
        foundationErrorSource.fail(VaxonErrorCodes.ActionRefused, "", "")
        compare(errorSpy.count, 1)
        compare(errorSpy.signalArguments[0][0].errorCode, VaxonErrorCodes.ActionRefused)
    }

    function test_defaultError() {
        const error = foundationErrorSource.defaultError()
        compare(error.errorCode, VaxonErrorCodes.NoError)
        compare(error.text, "")
        compare(error.fileName, "")
        compare(error.lineNumber, 0)
    }

    function test_propertiesAreReadOnly() {
        foundationErrorSource.fail(VaxonErrorCodes.GeneralError, "x", "")
        let error = foundationErrorSource.lastError
        let failed = false
        try {
            error.errorCode = VaxonErrorCodes.NoError
        } catch (e) {
            failed = true
        }
        verify(failed || error.errorCode === VaxonErrorCodes.GeneralError)
        compare(foundationErrorSource.lastError.errorCode, VaxonErrorCodes.GeneralError)
    }
}
