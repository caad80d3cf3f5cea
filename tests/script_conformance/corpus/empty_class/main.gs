class Pump {};
