#include "firmwaretest.h"
class T : public QObject { Q_OBJECT };
VAXON_FIRMWARE_TEST_MAIN(T)
#include "tst_releaserequesters.moc"
