// Built only by the layering test: the core's include paths hold no Qt header, so this fails.
#include <QtCore/QObject>

#include "model/BLPalette.h"
