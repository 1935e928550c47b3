// JavaScript for loop over the shuffled values.
'use strict';
const { shuffledValues, seedArgument, printLine } = require('./port_workload.js');

const v = shuffledValues(seedArgument());
let s = 0;
for (let i = 0; i < v.length; i++) s += v[i];
printLine(s);
