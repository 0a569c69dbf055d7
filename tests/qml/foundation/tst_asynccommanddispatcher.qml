import QtQuick
import QtTest
import brain 1.0

TestCase {
    name: "AsyncCommandDispatcher"

    AsyncCommandDispatcher {
        id: dispatcher
    }

    function test_callAfterRunsInOrder() {
        let calls = []
        dispatcher.callAfter(function() { calls.push("first") }, 20)
        dispatcher.callAfter(function() { calls.push("second") }, 0)
        compare(calls.length, 0)
        tryCompare(calls, "length", 2)
        compare(calls[0], "first")
        compare(calls[1], "second")
    }

    function test_cancelAll() {
        let calls = []
        dispatcher.callAfter(function() { calls.push("dropped") }, 10)
        dispatcher.cancelAll()
        wait(40)
        compare(calls.length, 0)
    }
}
