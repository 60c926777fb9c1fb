// Not built: a form header belongs to ui, so the layer check refuses it here.
#pragma once
#include "ui_mainwindow.h"
