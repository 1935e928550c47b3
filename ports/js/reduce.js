// JavaScript Array.prototype.reduce over the shuffled values.
'use strict';
const { shuffledValues, seedArgument, printLine } = require('./port_workload.js');

printLine(shuffledValues(seedArgument()).reduce((a, b) => a + b, 0));
